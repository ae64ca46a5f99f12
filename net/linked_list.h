// LinkedList: head, tail and count over nodes that carry their own previous and next links.
#pragma once

#include <cstdint>

// Only links and unlinks; making and freeing the nodes is the owner's, which knows what
// a node holds.
template <typename Node>
struct LinkedList {
  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;

  void Append(Node* node) {
    node->next = nullptr;
    node->previous = tail;
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
  }

  void Detach(Node* node) {
    if (node->previous) node->previous->next = node->next;
    else head = node->next;
    if (node->next) node->next->previous = node->previous;
    else tail = node->previous;
    --count;
  }
};
