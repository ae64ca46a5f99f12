// File-name pattern matching for directory listings.
#pragma once

// 1 when name matches pattern, else 0. '*' matches any run of bytes (none included),
// '?' any one byte but '.', other bytes themselves with ASCII letters in either case;
// the whole name must match. An empty pattern matches nothing.
int WildcardMatch(const char* name, const char* pattern);
