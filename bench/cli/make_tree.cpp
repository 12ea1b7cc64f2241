// Writes the tree that script/bench-cli times pbo on: `files` files of
// `mb` MB in all, in four folders (one file in ten a level deeper), sizes
// spread between half and one and a half times the mean. Half the files
// are texture-like data, a fifth text, a fifth code and a tenth random, cut
// in turn from one corpus per class, so no two files are alike.
//   bench_tree FOLDER MB FILES
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "corpus.h"

namespace {

using pbo_bench::Corpus;

Corpus ClassOf(int i) {
  const int k = i % 10;
  if (k < 5) return Corpus::kTexture;
  if (k < 7) return Corpus::kText;
  if (k < 9) return Corpus::kCode;
  return Corpus::kRandom;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_tree FOLDER MB FILES\n");
    return 2;
  }
  const std::string root = argv[1];
  const size_t total = static_cast<size_t>(std::atol(argv[2])) * 1000000;
  const int files = std::atoi(argv[3]);
  const size_t mean = total / static_cast<size_t>(files);
  std::mt19937 rng(7);
  std::vector<size_t> sizes;
  size_t per_class[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < files; ++i) {
    sizes.push_back(mean / 2 + rng() % mean);
    per_class[static_cast<int>(ClassOf(i))] += sizes.back();
  }
  std::vector<uint8_t> corpus[5];
  size_t used[5] = {0, 0, 0, 0, 0};
  for (Corpus c : pbo_bench::kCorpora) {
    corpus[static_cast<int>(c)] = pbo_bench::MakeCorpus(c, per_class[static_cast<int>(c)]);
  }
  static const char* const kFolders[] = {"textures", "models", "sounds", "scripts"};
  mkdir(root.c_str(), 0777);
  for (int i = 0; i < files; ++i) {
    std::string folder = root + "/" + kFolders[i % 4];
    mkdir(folder.c_str(), 0777);
    if (i % 10 == 0) {
      folder += "/set" + std::to_string(i);
      mkdir(folder.c_str(), 0777);
    }
    const int c = static_cast<int>(ClassOf(i));
    char name[32];
    std::snprintf(name, sizeof name, "/file%03d.bin", i);
    std::FILE* f = std::fopen((folder + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(corpus[c].data() + used[c], 1, sizes[static_cast<size_t>(i)], f) !=
                            sizes[static_cast<size_t>(i)] ||
        std::fclose(f) != 0) {
      std::fprintf(stderr, "bench_tree: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
    used[c] += sizes[static_cast<size_t>(i)];
  }
  return 0;
}
