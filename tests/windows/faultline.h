// The source lines at which tovrax_faultline.exe faults: by default, and in
// its boundary case.
#pragma once

inline constexpr int FaultLine = 36;
inline constexpr int BoundaryLine = 53;
