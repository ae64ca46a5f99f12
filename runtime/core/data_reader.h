// DATA lists: the translated program's constant tables and the reader over them.
#pragma once

#include "runtime/core/basic_string.h"

// One DATA constant: a number, or a text when `text` is not null.
struct DataItem {
  double value;
  const char* text;
};

// One DATA list and its read position.
struct DataCursor {
  const DataItem* items;
  int count;
  int readIndex;
};

// The list RESTORE chose last; null before the first.
extern DataCursor* gCurrentData;

void RestoreData(DataCursor& list);
// The next item as a number (a text item read as a number, 0.0 when it holds none) or
// as a text (a number item in the general form). With no list, or past its end, the
// program ends with error 20.
void ReadDataNumber(double& out);
void ReadDataText(BasicString& out);
