// The contract of a scale-link plug-in: a shared library that VelkCons loads at run time
// (VELKSM_COMPONENT=/path/libdriver.so: an absolute path, or the bare name of a file beside the
// program) and creates its link with, so that a driver for another make of scale is built and
// shipped without rebuilding VelkCons.
//
// A plug-in exports one C function, named by kVelkSMCreateLinkSymbol:
//
//   extern "C" velk::HRESULT VelkSMCreateLink(uint32_t interface_version, velk::ITVelkSM** link);
//
// It creates a new link with one reference and returns 0 (kSOk) with *link set. When
// `interface_version` is not the kVelkSMInterfaceVersion it was built with, it creates nothing
// and returns kVelkEInterfaceVersion with *link null; any other failure is a negative status of
// its own, with *link null.
//
// The link is an ITVelkSM (velksm_tlb.h): every operation a status, negative for failure, with
// the meanings the program's documentation gives them. It is reference counted: AddRef adds a
// reference, Release gives one back, and the last Release deletes the link. VelkCons calls
// Release once, after set_Connected(false), at the end of a run. QueryInterface may offer
// ITVelkSMSettings (velksm_settings.h), through which the program hands over its settings and
// its diagnostics sink before the first other call, and ITVelkSMPipeline (velksm_pipeline.h);
// a link that offers neither answers kENoInterface. The pointers QueryInterface gives share the
// link's references and are never released on their own.
//
// The interface passes standard-library strings, so a plug-in is built with g++ 12 or later and
// its libstdc++ (the C++11 string ABI), as VelkCons is. No exception leaves a call. Calls come
// from one thread, one after another. A plug-in stays loaded until the program ends.
#ifndef VELKCONS_SCALELINK_VELKSM_PLUGIN_H_
#define VELKCONS_SCALELINK_VELKSM_PLUGIN_H_

#include <cstdint>

#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_settings.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// Counts the changes of the interfaces above: a change of any of their virtual functions makes
// it one more, and plug-ins of another version are refused.
constexpr uint32_t kVelkSMInterfaceVersion = 1;

constexpr char kVelkSMCreateLinkSymbol[] = "VelkSMCreateLink";
using VelkSMCreateLinkFunction = HRESULT (*)(uint32_t interface_version, ITVelkSM** link);

// A plug-in's answer to a program of another interface version.
constexpr HRESULT kVelkEInterfaceVersion = static_cast<HRESULT>(0x80040218u);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_VELKSM_PLUGIN_H_
