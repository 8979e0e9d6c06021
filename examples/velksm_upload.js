// A back-office script that drives the scale link without VelkCons: it creates VelkSM.TVelkSM
// by its ProgID, uploads one PLU, reads it back, and lists the PLU totals the scale holds.
//
//   cscript //nologo velksm_upload.js HOST [PORT]
//
// HOST is the scale's host name or its dotted address, as VelkCons takes it. The script WRITES
// PLU 4711 (rye bread, 1.20) INTO THAT SCALE, over whatever PLU 4711 holds: try it on the
// simulator (velkscale serve) or on a scale where PLU 4711 is free.
//
// The scale link must be registered once, as administrator, in the folder of VelkSM.dll:
// "regsvr32 VelkSM.dll". A failed call raises an exception whose number is the link's status and
// whose description says why; the results of the Read and Write calls are their return values
// (README, "The scale link as a component").
var args = WScript.Arguments;
if (args.length < 1 || args.length > 2) {
  WScript.Echo("Usage: cscript //nologo velksm_upload.js HOST [PORT]");
  WScript.Quit(1);
}

// Unregistered, the object is not created; say so rather than end without a word.
var link = null;
try {
  link = new ActiveXObject("VelkSM.TVelkSM");
} catch (e) {
  link = null;
}
if (link == null || typeof link != "object") {
  WScript.Echo("VelkSM.TVelkSM could not be created: register the scale link once, as " +
               "administrator, in the folder of VelkSM.dll: regsvr32 VelkSM.dll");
  WScript.Quit(3);
}
if (args.length == 2) link.Port = parseInt(args(1), 10);
link.IPAddress = args(0);
try {
  link.Connected = true;
} catch (e) {
  WScript.Echo("Cannot connect to the scale: " + e.description);
  WScript.Quit(2);
}

// PLU 4711, "Хлеб ржаной" (rye bread), 1.20 a kilogram, on label format 17.
var name = "\u0425\u043b\u0435\u0431 \u0440\u0436\u0430\u043d\u043e\u0439";
link.ClearPLU();
link.LineNumber = 1;
link.PLUName = name;
link.UnitPrice = "1.20";
link.Weighed = true;
link.UsedByDate = "005";
link.LabelFormat1 = 17;
link.BarcodeFormat = 5;
link.EANData = "2504711";
var result = link.WritePLU(4711);
WScript.Echo("WritePLU(4711): " + result);

link.ClearPLU();
result = link.ReadPLU(4711, false);
link.LineNumber = 1;
WScript.Echo("ReadPLU(4711): " + result + ", name " + (link.PLUName == name ? "as written" : "DIFFERENT") +
             ", unit price " + link.UnitPrice + ", weighed " + link.Weighed + ", label format " +
             link.LabelFormat1);

// The totals, PLU by PLU: -3 says there are no more, -2 asks to read again.
var plus = 0;
var after = 0;
for (var requests = 0; requests < 100000; ++requests) {
  var next = link.ReadNextPLUTotal(after, true);
  if (next == -3) break;
  if (next == -2) continue;
  if (next < 0) {
    WScript.Echo("ReadNextPLUTotal(" + after + "): " + next);
    break;
  }
  ++plus;
  WScript.Echo("PLU " + next + ": EAN " + link.PLUTotalEAN + ", count " +
               link.PLUTotalValue(0, 0) + ", amount " + link.PLUTotalValue(0, 2) + ", " +
               link.PLUTotalDate);
  after = next;
}
WScript.Echo(plus + " PLUs with totals");
link.Connected = false;
