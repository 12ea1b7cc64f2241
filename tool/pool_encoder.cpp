#include "pool_encoder.h"

#include "core/lzss_encode.h"

namespace pbo_tool {

// Jobs of a pack that failed midway are left to finish on the pool; each
// holds the content it encodes.
PoolEncoder::~PoolEncoder() = default;

void PoolEncoder::Start(std::vector<uint8_t> content) {
  Job job;
  if (pool_.size() > 1 && content.size() >= kPartFilesFrom) {
    job.parted = std::make_unique<PartedEncode>(
        pool_, std::make_shared<const std::vector<uint8_t>>(std::move(content)));
  } else {
    job.whole = pool_.Run([content = std::move(content)] {
      return pbo::CompressBlock(content.data(), content.size());
    });
  }
  running_.push_back(std::move(job));
}

// An exception of a job (memory running out) reaches the packer.
std::vector<uint8_t> PoolEncoder::Finish() {
  Job job = std::move(running_.front());
  running_.pop_front();
  return job.parted ? job.parted->Finish() : job.whole.get();
}

}  // namespace pbo_tool
