// The source lines at which tovrax_faultline.exe faults or fails: by
// default, in its boundary case, and the statement its fill case reports.
#pragma once

inline constexpr int FaultLine = 40;
inline constexpr int BoundaryLine = 57;
inline constexpr int OverflowLine = 136;
