// Runs a function in a forked child and collects its exit status and standard output,
// for tests of code that ends the process (program end, exit handlers).
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  bool exited = false;  // ended through exit/_exit (not a signal)
  int status = -1;      // exit status when exited
  std::string out;      // everything the child wrote to its standard output
};

ChildResult RunInChild(const std::function<void()>& body);
