#include "pool_encoder.h"

#include "core/lzss_encode.h"

namespace pbo_tool {

PoolEncoder::~PoolEncoder() {
  for (auto& job : running_) job.wait();
}

void PoolEncoder::Start(std::vector<uint8_t> content) {
  running_.push_back(pool_.Run([content = std::move(content)] {
    return pbo::CompressBlock(content.data(), content.size());
  }));
}

std::vector<uint8_t> PoolEncoder::Finish() {
  std::future<std::vector<uint8_t>> job = std::move(running_.front());
  running_.pop_front();
  return job.get();  // an exception of the job (memory) reaches the packer
}

}  // namespace pbo_tool
