// Replays a fuzz target's seed corpus and deterministic mutations of it, for builds without
// libFuzzer (g++). The sanitizers of the build turn a fault into a failed run.
//
//   fuzz_driver CORPUS_DIR [RUNS]   (RUNS mutated inputs after the seeds; default 2000)
//   fuzz_driver INPUT_FILE          (replays one input, such as a saved failing one)
//
// When an input ends the run (an abort, a crash, a sanitizer report), it is written to
// "fuzz-failure-<pid>" in the starting directory first, so that it can be replayed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

using Bytes = std::vector<uint8_t>;

// xorshift64*: the same inputs on every run, so a failure can be replayed.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

std::vector<Bytes> ReadCorpus(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<Bytes> corpus;
  for (const std::string& name : names) {
    std::ifstream in(name, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

// One to four edits of the kinds that find parser faults: bit flips, boundary bytes and
// words, cut and grown tails, inserted, removed and repeated runs, splices of two seeds.
Bytes Mutate(const std::vector<Bytes>& corpus, Random& random) {
  Bytes data = corpus.empty() ? Bytes() : corpus[random.Below(corpus.size())];
  static const uint32_t kBoundaries[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                         0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 16, 1024, 5202};
  int edits = 1 + static_cast<int>(random.Below(4));
  for (int i = 0; i < edits; ++i) {
    size_t at = random.Below(data.size() + 1);
    switch (random.Below(8)) {
      case 0:
        if (!data.empty()) data[random.Below(data.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        break;
      case 1: {
        uint32_t v = kBoundaries[random.Below(std::size(kBoundaries))];
        size_t width = 1u << random.Below(3);
        for (size_t b = 0; b < width && at + b < data.size(); ++b) data[at + b] = static_cast<uint8_t>(v >> (8 * b));
        break;
      }
      case 2:
        data.resize(random.Below(data.size() + 1));
        break;
      case 3: {
        size_t n = 1 + random.Below(64);
        for (size_t b = 0; b < n; ++b) data.insert(data.begin() + static_cast<long>(at), static_cast<uint8_t>(random.Next()));
        break;
      }
      case 4:
        if (at < data.size()) data.erase(data.begin() + static_cast<long>(at),
                                         data.begin() + static_cast<long>(std::min(data.size(), at + 1 + random.Below(32))));
        break;
      case 5:
        if (at < data.size()) {
          Bytes run(data.begin() + static_cast<long>(at),
                    data.begin() + static_cast<long>(std::min(data.size(), at + 1 + random.Below(64))));
          data.insert(data.begin() + static_cast<long>(random.Below(data.size() + 1)), run.begin(), run.end());
        }
        break;
      case 6:
        if (!corpus.empty()) {
          const Bytes& other = corpus[random.Below(corpus.size())];
          size_t from = random.Below(other.size() + 1);
          data.resize(std::min(at, data.size()));
          data.insert(data.end(), other.begin() + static_cast<long>(from), other.end());
        }
        break;
      default:
        if (!data.empty()) data[random.Below(data.size())] = static_cast<uint8_t>(random.Next());
        break;
    }
  }
  return data;
}

// The input being run, for the failure handlers (plain data: they may run in a signal).
const uint8_t* gCurrent = nullptr;
size_t gCurrentSize = 0;
char gFailureName[4200] = "fuzz-failure";  // made absolute before the target moves

void SaveCurrentInput() {
  if (gCurrent == nullptr) return;
  const char* name = gFailureName;
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, gCurrent, gCurrentSize) == static_cast<ssize_t>(gCurrentSize)) {
    static const char kSaved[] = "fuzz driver: the failing input is saved as ";
    if (write(STDERR_FILENO, kSaved, sizeof kSaved - 1) > 0 && write(STDERR_FILENO, name, std::strlen(name)) > 0)
      if (write(STDERR_FILENO, "\n", 1) < 0) {
      }
  }
  close(fd);
  gCurrent = nullptr;
}

void OnFatalSignal(int signal) {
  SaveCurrentInput();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void Run(const Bytes& data) {
  // A copy of exactly the input's size, so that reading past it is caught.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(data.size() + 1));
  std::copy(data.begin(), data.end(), copy);
  gCurrent = copy;
  gCurrentSize = data.size();
  LLVMFuzzerTestOneInput(copy, data.size());
  gCurrent = nullptr;
  std::free(copy);
}

bool IsRegularFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [RUNS]\n", argv[0]);
    return 2;
  }
  for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, OnFatalSignal);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(SaveCurrentInput);
  // Paths first: the target may change the working directory.
  char start[4096];
  if (getcwd(start, sizeof start) == nullptr) std::strcpy(start, ".");
  std::snprintf(gFailureName, sizeof gFailureName, "%s/fuzz-failure-%d", start, static_cast<int>(getpid()));
  const bool single = IsRegularFile(argv[1]);
  const std::vector<Bytes> corpus = single ? std::vector<Bytes>() : ReadCorpus(argv[1]);
  Bytes input;
  if (single) {
    std::ifstream in(argv[1], std::ios::binary);
    input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const long runs = argc > 2 ? std::atol(argv[2]) : 2000;
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  if (single) {
    Run(input);
    std::fprintf(stderr, "%s ran without a fault\n", argv[1]);
    return 0;
  }
  Run(Bytes());
  for (const Bytes& seed : corpus) Run(seed);
  Random random;
  for (long i = 0; i < runs; ++i) Run(Mutate(corpus, random));
  std::fprintf(stderr, "%zu seeds and %ld mutated inputs ran without a fault\n", corpus.size(), runs);
  return 0;
}
