// Reading DATA items in order from the list RESTORE chose.
#include "runtime/core/data_reader.h"

#include "runtime/core/number_text.h"
#include "runtime/core/error_location.h"

DataCursor* gCurrentData = nullptr;

namespace {
const DataItem& NextItem() {
  DataCursor* list = gCurrentData;
  // The position is checked before it is advanced: a list of 3 items yields indexes 0, 1 and 2,
  // and a fourth read ends the program with error 20.
  if (list == nullptr || list->readIndex < 0 || list->readIndex >= list->count) FailWithError(kErrorNoData);
  return list->items[list->readIndex++];
}
}  // namespace

void RestoreData(DataCursor& list) {
  // Choosing a list always restarts it, whether it is a new list or the current one.
  list.readIndex = 0;
  gCurrentData = &list;
}

void ReadDataNumber(double& out) {
  const DataItem& item = NextItem();
  // A text item is converted again on each read; nothing is cached.
  out = item.text != nullptr ? CTextToNumber(item.text) : item.value;
}

void ReadDataText(BasicString& out) {
  const DataItem& item = NextItem();
  if (item.text != nullptr) {
    out.AssignCString(item.text);
  } else {
    out.AssignNumber(item.value);
  }
}
