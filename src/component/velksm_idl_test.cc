// The IDL's ITVelkSM against the list of the link's members (velksm_methods.h): the same names,
// dispatch identifiers, accessors and types, in the same order. The Windows build compiles the
// adapters from both and so checks the vtable; this checks what only IDispatch callers see.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scalelink/velksm_methods.h"

namespace velk {
namespace {

// "propget 12 UnitPrice(BSTR*)": one member as the IDL declares it.
std::string Line(const std::string& how, int32_t id, const std::string& name,
                 const std::string& types) {
  return how + " " + std::to_string(id) + " " + name + "(" + types + ")";
}

// One line per member, so that a failure shows the lines that differ.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> Expected() {
  std::vector<std::string> lines;
  for (const LinkMember& member : kLinkMembers) {
    auto add = [&](const char* how, const char* types) {
      lines.push_back(Line(how, member.dispid, member.name, types));
    };
    switch (member.kind) {
      case MemberKind::kText:
        add("propget", "BSTR*");
        add("propput", "BSTR");
        break;
      case MemberKind::kLong:
        add("propget", "long*");
        add("propput", "long");
        break;
      case MemberKind::kBool:
        add("propget", "VARIANT_BOOL*");
        add("propput", "VARIANT_BOOL");
        break;
      case MemberKind::kTextIn:
        add("propput", "BSTR");
        break;
      case MemberKind::kLongIn:
        add("propput", "long");
        break;
      case MemberKind::kBoolIn:
        add("propput", "VARIANT_BOOL");
        break;
      case MemberKind::kTextOut:
        add("propget", "BSTR*");
        break;
      case MemberKind::kAction:
        add("method", "");
        break;
      case MemberKind::kNumbered:
        add("method", "long, long*");
        break;
      case MemberKind::kRead:
        add("method", "long, VARIANT_BOOL, long*");
        break;
      case MemberKind::kReadLayout:
        add("method", "long, SAFEARRAY(long)*, VARIANT_BOOL, long*");
        break;
      case MemberKind::kWriteLayout:
        add("method", "long, SAFEARRAY(long), long*");
        break;
      case MemberKind::kTextOutAt:
        add("propget", "long, long, BSTR*");
        break;
    }
  }
  return lines;
}

// The members of `interface` in `idl`, each as Line gives it.
std::vector<std::string> Declared(const std::string& idl, const std::string& interface) {
  const std::string opening = "interface " + interface + " : IDispatch";
  const size_t start = idl.find(opening);
  if (start == std::string::npos) return {};
  const size_t body = idl.find('{', start);
  const size_t end = idl.find("};", body);
  std::string text = idl.substr(body + 1, end - body - 1);
  text = std::regex_replace(text, std::regex("//[^\n]*"), "");
  static const std::regex declaration(
      R"(\[([^\]]*)\]\s*HRESULT\s+(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*;)");
  static const std::regex id(R"(id\((\d+)\))");
  std::vector<std::string> lines;
  for (std::sregex_iterator it(text.begin(), text.end(), declaration), last; it != last; ++it) {
    const std::string attributes = (*it)[1];
    std::smatch number;
    const int32_t dispid = std::regex_search(attributes, number, id) ? std::stoi(number[1]) : -1;
    const std::string how = attributes.find("propget") != std::string::npos   ? "propget"
                            : attributes.find("propput") != std::string::npos ? "propput"
                                                                              : "method";
    // Each parameter's type: its attributes and its name dropped.
    const std::string parameters =
        std::regex_replace(std::string((*it)[3]), std::regex(R"(\[[^\]]*\])"), "");
    std::string types;
    std::stringstream split(parameters);
    for (std::string parameter; std::getline(split, parameter, ',');) {
      parameter = std::regex_replace(parameter, std::regex(R"(^\s+|\s*\w+\s*$)"), "");
      parameter = std::regex_replace(parameter, std::regex(R"(\s+\*)"), "*");
      if (parameter.empty()) continue;
      if (!types.empty()) types += ", ";
      types += parameter;
    }
    lines.push_back(Line(how, dispid, (*it)[2], types));
  }
  return lines;
}

TEST(VelkSMIdl, DeclaresTheLinksMembersInTheirOrderWithTheirIdsAndTypes) {
  std::ifstream file(VELKSM_IDL);
  ASSERT_TRUE(file) << VELKSM_IDL;
  std::stringstream idl;
  idl << file.rdbuf();
  EXPECT_EQ(Joined(Declared(idl.str(), "ITVelkSM")), Joined(Expected()));
}

}  // namespace
}  // namespace velk
