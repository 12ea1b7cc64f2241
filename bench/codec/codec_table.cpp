// The codec's summary table: per data class the compression ratio, the
// encoder's and the decoder's throughput in memory, the literal search's
// throughput and the encoder's speed-up over it. Builds in both trees, so
// that the i686 code that ships is measured as well as the native one.
//
//   codec_table [--raw] [--runs N] [--class NAME] [--only encode|decode|generate]
//     --raw    tab-separated lines: class ratio encoder decoder literal
//     --runs   best of N encoder runs (default 5; the decoder gets 4 N)
//     --class  one class only (random, text, code, runs, texture)
//     --only   run just the encoder, or the encoder and the decoder, once per
//              class and print nothing: a workload for profilers such as
//              callgrind ("generate" only makes the data, the baseline)
//
// Throughputs are MB/s (10^6 bytes per second) of wall-clock time, best of
// the runs; pin the process to one core (taskset) for steadier figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/lzss_decode.h"
#include "core/lzss_encode.h"
#include "corpus.h"
#include "support/literal_encoder.h"

namespace {

using pbo_bench::Corpus;

constexpr size_t kCorpusSize = 4 << 20;
constexpr size_t kSliceSize = 48 << 10;

double Seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// MB/s of the best of `runs` runs of f over `bytes`.
template <class F>
double BestRate(size_t bytes, int runs, F f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const double start = Seconds();
    f();
    const double seconds = Seconds() - start;
    if (seconds < best) best = seconds;
  }
  return static_cast<double>(bytes) / best / 1e6;
}

bool Decode(const std::vector<uint8_t>& packed, size_t n, std::vector<uint8_t>* out) {
  pbo::ByteReader reader(packed.data(), packed.size());
  return pbo::DecodeEntry(reader, static_cast<int32_t>(n), out).checksum_matches();
}

struct Row {
  double ratio = 0;
  double encoder = 0;
  double decoder = 0;
  double literal = 0;
  bool same = true;  // decoder, encoder and literal search agree
};

Row Measure(Corpus c, int runs) {
  const std::vector<uint8_t> in = pbo_bench::MakeCorpus(c, kCorpusSize);
  Row row;
  std::vector<uint8_t> packed;
  row.encoder = BestRate(in.size(), runs, [&] { packed = pbo::CompressBlock(in.data(), in.size()); });
  row.ratio = static_cast<double>(packed.size()) / static_cast<double>(in.size());
  std::vector<uint8_t> out;
  bool decoded = true;
  row.decoder = BestRate(in.size(), 4 * runs, [&] { decoded = Decode(packed, in.size(), &out) && decoded; });
  std::vector<uint8_t> literal;
  row.literal = BestRate(kSliceSize, 1, [&] { literal = pbo_test::LiteralCompress(in.data(), kSliceSize); });
  row.same = decoded && out == in && literal == pbo::CompressBlock(in.data(), kSliceSize);
  return row;
}

// One pass per class of what `only` names, untimed.
void Workload(Corpus c, const std::string& only) {
  const std::vector<uint8_t> in = pbo_bench::MakeCorpus(c, kCorpusSize);
  if (only == "generate") return;
  static std::vector<uint8_t> packed;
  packed = pbo::CompressBlock(in.data(), in.size());
  if (only == "decode") {
    std::vector<uint8_t> out;
    if (!Decode(packed, in.size(), &out)) std::fprintf(stderr, "decoding failed\n");
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: codec_table [--raw] [--runs N] [--class NAME] "
               "[--only encode|decode|generate]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  int runs = 5;
  std::string only;
  std::string only_class;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--runs" && a + 1 < argc) {
      runs = std::atoi(argv[++a]);
      if (runs < 1) return Usage();
    } else if (arg == "--class" && a + 1 < argc) {
      only_class = argv[++a];
    } else if (arg == "--only" && a + 1 < argc) {
      only = argv[++a];
      if (only != "encode" && only != "decode" && only != "generate") return Usage();
    } else {
      return Usage();
    }
  }
  if (!raw && only.empty()) {
    std::printf("| class | ratio | encoder MB/s | decoder MB/s | literal search MB/s | encoder speed-up |\n");
    std::printf("|---|---|---|---|---|---|\n");
  }
  bool same = true;
  bool any = false;
  for (Corpus c : pbo_bench::kCorpora) {
    const char* name = pbo_bench::CorpusName(c);
    if (!only_class.empty() && only_class != name) continue;
    any = true;
    if (!only.empty()) {
      Workload(c, only);
      continue;
    }
    const Row r = Measure(c, runs);
    same = same && r.same;
    if (raw) {
      std::printf("%s\t%.3f\t%.1f\t%.1f\t%.3f\n", name, r.ratio, r.encoder, r.decoder, r.literal);
    } else {
      std::printf("| %s | %.3f | %.0f | %.0f | %.2f | %.0fx |\n", name, r.ratio, r.encoder,
                  r.decoder, r.literal, r.encoder / r.literal);
    }
    std::fflush(stdout);
  }
  if (!any) return Usage();
  if (!raw && only.empty()) {
    std::printf("\n%zu MB per class; literal search on the first %zu KB; outputs %s.\n",
                kCorpusSize >> 20, kSliceSize >> 10, same ? "identical" : "DIFFER");
  }
  if (!same) std::fprintf(stderr, "codec_table: encoder, decoder and literal search disagree\n");
  return same ? 0 : 1;
}
