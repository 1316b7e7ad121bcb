// The product's version and credit line, shown by every program's banner.
#pragma once

inline constexpr const char* product_version = "V1.00";
inline constexpr const char* credit_line = "Keyword search for the BBS web site";
