// Whether a fault injector (fault_injection.h) is set, for a hot path that
// would otherwise build, for every call, the path it hands the injector.
//
//   if (fault_injection_active() && injected_fault(FsOp::Stat, dir.path_of(name)) != 0) ...
#pragma once

namespace lorewood::platform {

// True while a test has set a fault or thread-start injector.
bool fault_injection_active();

}  // namespace lorewood::platform
