// The source line at which tovrax_faultline.exe faults.
#pragma once

inline constexpr int FaultLine = 30;
