// The system's runtime for in-process components, entered by the run before it creates its scale
// link and left after the link's release: COM on Windows, for the calling thread as a
// single-threaded apartment. POSIX systems have none; a plug-in needs no runtime there.
#ifndef VELKCONS_PLATFORM_COMPONENT_RUNTIME_H_
#define VELKCONS_PLATFORM_COMPONENT_RUNTIME_H_

namespace velk {

void EnterComponentApartment();
// Only after the last component object of the thread is released.
void LeaveComponentApartment();

}  // namespace velk

#endif  // VELKCONS_PLATFORM_COMPONENT_RUNTIME_H_
