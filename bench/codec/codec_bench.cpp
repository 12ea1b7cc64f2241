// Encoder and decoder throughput per data class, and the speed of the
// literal window search (FindMatch) on a smaller slice for comparison.
// Run: build/native/bench/codec/codec_bench (Google Benchmark; the summary
// table of both builds is codec_table, run by script/bench).
#include <benchmark/benchmark.h>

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

const std::vector<uint8_t>& Data(Corpus c) {
  static std::vector<uint8_t> cache[5];
  std::vector<uint8_t>& v = cache[static_cast<int>(c)];
  if (v.empty()) v = pbo_bench::MakeCorpus(c, kCorpusSize);
  return v;
}

const std::vector<uint8_t>& Packed(Corpus c) {
  static std::vector<uint8_t> cache[5];
  std::vector<uint8_t>& v = cache[static_cast<int>(c)];
  if (v.empty()) v = pbo::CompressBlock(Data(c).data(), Data(c).size());
  return v;
}

void Encode(benchmark::State& state, Corpus c) {
  const std::vector<uint8_t>& in = Data(c);
  size_t packed = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = pbo::CompressBlock(in.data(), in.size());
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(in.size());
}

// Many small files, as a pack of configs and scripts has: the corpus in
// pieces of state.range(0) bytes, each its own block.
void EncodePieces(benchmark::State& state, Corpus c) {
  const std::vector<uint8_t>& in = Data(c);
  const size_t piece = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    for (size_t at = 0; at + piece <= in.size(); at += piece) {
      std::vector<uint8_t> out = pbo::CompressBlock(in.data() + at, piece);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * (in.size() / piece * piece)));
}

void Decode(benchmark::State& state, Corpus c) {
  const std::vector<uint8_t>& in = Data(c);
  const std::vector<uint8_t>& packed = Packed(c);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    pbo::ByteReader reader(packed.data(), packed.size());
    const pbo::DecodeResult r =
        pbo::DecodeEntry(reader, static_cast<int32_t>(in.size()), &out);
    if (!r.checksum_matches() || out.size() != in.size()) {
      state.SkipWithError("decoded data differs");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Encodes a slice with the literal search and with CompressBlock; the two
// outputs must be the same. Reports the literal search's speed.
void LiteralSearch(benchmark::State& state, Corpus c) {
  const uint8_t* in = Data(c).data();
  const std::vector<uint8_t> fast = pbo::CompressBlock(in, kSliceSize);
  for (auto _ : state) {
    std::vector<uint8_t> out = pbo_test::LiteralCompress(in, kSliceSize);
    if (out != fast) {
      state.SkipWithError("literal search and CompressBlock differ");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSliceSize));
}

int Register() {
  for (Corpus c : pbo_bench::kCorpora) {
    const std::string name = pbo_bench::CorpusName(c);
    benchmark::RegisterBenchmark(("Encode/" + name).c_str(), Encode, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Decode/" + name).c_str(), Decode, c)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("EncodePieces/text", EncodePieces, Corpus::kText)
      ->Arg(256)
      ->Arg(2048)
      ->Unit(benchmark::kMillisecond);
  for (Corpus c : pbo_bench::kCorpora) {
    const std::string name = pbo_bench::CorpusName(c);
    benchmark::RegisterBenchmark(("LiteralSearch/" + name).c_str(), LiteralSearch, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return 0;
}

const int kRegistered = Register();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
