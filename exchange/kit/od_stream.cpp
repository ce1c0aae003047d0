/*
 * Implements byte streams over paged memory and over one contiguous vector, plus helpers that
 * fetch the rest of a stream as one block. In both memory streams the position stays between zero
 * and the length: seek refuses anything else, and writing moves the length along when it passes
 * the end. The read checks rely on that, since they subtract the position from the length without
 * guarding against wrap. The helpers work through the virtual interface, so they also serve
 * streams supplied by a host.
 */
#include "exchange/kit/od_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdStreamBuf, OdRxObject)
ODRX_DEFINE_MEMBERS(OdMemoryStream, OdStreamBuf)
ODRX_DEFINE_MEMBERS(OdVectorStream, OdStreamBuf)

void OdStreamBuf::copyDataTo(OdStreamBuf* dest, uint64_t start, uint64_t end) {
  if (!dest) odThrow(eNullObjectPointer);
  // The pair 0, 0 is taken as a request for the rest of the stream, so it can't stand for an empty
  // range.
  if (start == 0 && end == 0) {
    start = tell();
    end = length();
  }
  if (end <= start) return;
  // The copy leaves this stream positioned at `end`, not where it was before.
  if (tell() != start) seek(static_cast<int64_t>(start), OdDb::kSeekFromStart);
  // The buffer is at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928, while a 100-byte copy
  // allocates only 100.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(end - start, 1 << 16)));
  for (uint64_t left = end - start; left > 0;) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, chunk.size()));
    getBytes(chunk.data(), n);
    dest->putBytes(chunk.data(), n);
    left -= n;
  }
}

OdMemoryStreamPtr OdMemoryStream::createNew(uint32_t pageSize) {
  return odNew<OdMemoryStream>(pageSize);
}

// A page size of zero becomes 0x1000, because the position is divided by it to find a page.
OdMemoryStream::OdMemoryStream(uint32_t pageSize) : pageSize_(pageSize ? pageSize : 0x1000) {}

// Adds pages until they can hold `size` bytes; it never drops one and leaves the length alone.
// With 4096-byte pages, 4097 bytes need two.
void OdMemoryStream::reserveTo(uint64_t size) {
  try {
    while (static_cast<uint64_t>(pages_.size()) * pageSize_ < size)
      // Not cleared: the stream only reads what it wrote, and seeks no further.
      pages_.push_back(std::make_unique_for_overwrite<uint8_t[]>(pageSize_));
  } catch (const std::bad_alloc&) {
    odThrow(eOutOfMemory);
  } catch (const std::length_error&) {
    odThrow(eOutOfMemory);
  }
}

void OdMemoryStream::truncate() {
  size_ = pos_;
  // Rounds up so that a partly used last page stays: with 4096-byte pages, 4097 bytes keep two
  // pages, 4096 keep one and 0 keeps none.
  size_t keep = static_cast<size_t>((size_ + pageSize_ - 1) / pageSize_);
  pages_.resize(keep);
}

// The position just after the last byte is allowed, since appending starts there. In a 10-byte
// stream, -3 from the end gives 7.
uint64_t OdMemoryStream::seek(int64_t offset, OdDb::FilerSeekType origin) {
  int64_t base = origin == OdDb::kSeekFromCurrent ? static_cast<int64_t>(pos_)
                 : origin == OdDb::kSeekFromEnd   ? static_cast<int64_t>(size_)
                                                  : 0;
  // Positions outside the written bytes are refused; the stream grows only by writing.
  if ((offset < 0 && -offset > base) || base + offset > static_cast<int64_t>(size_))
    odThrow(eFilerError);
  pos_ = static_cast<uint64_t>(base + offset);
  return pos_;
}

uint8_t OdMemoryStream::getByte() {
  if (pos_ >= size_) odThrow(eUnexpectedEndOfFile);
  uint8_t b = pages_[pos_ / pageSize_][pos_ % pageSize_];
  ++pos_;
  return b;
}

void OdMemoryStream::getBytes(void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  // Checked before anything is copied, so a short stream raises the error with both the buffer and
  // the position untouched.
  if (n > size_ - pos_) odThrow(eUnexpectedEndOfFile);
  auto* out = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    uint64_t off = pos_ % pageSize_;
    // Each pass stops at the page's edge: with 4096-byte pages, 10 bytes from position 4090 come
    // as 6 from one page and 4 from the next.
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, pageSize_ - off));
    std::memcpy(out, pages_[pos_ / pageSize_].get() + off, k);
    out += k;
    pos_ += k;
    n -= k;
  }
}

void OdMemoryStream::putBytes(const void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  // The pages are obtained before the first byte is copied, so running out of memory leaves
  // content, position and length as they were.
  reserveTo(pos_ + n);
  auto* in = static_cast<const uint8_t*>(buffer);
  while (n > 0) {
    uint64_t off = pos_ % pageSize_;
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, pageSize_ - off));
    std::memcpy(pages_[pos_ / pageSize_].get() + off, in, k);
    in += k;
    pos_ += k;
    n -= k;
  }
  // Overwriting in the middle must not shorten the stream, so the length only grows here.
  size_ = std::max(size_, pos_);
}

std::vector<uint8_t> OdMemoryStream::contents() const {
  // Appended page by page, so the bytes are written once and never cleared first.
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(size_));
  for (uint64_t done = 0; done < size_;) {
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(size_ - done, pageSize_));
    const uint8_t* page = pages_[done / pageSize_].get();
    out.insert(out.end(), page, page + k);
    done += k;
  }
  return out;
}

OdSmartPtr<OdVectorStream> OdVectorStream::createNew(size_t reserve) {
  auto s = odNew<OdVectorStream>();
  try {
    // A huge request can fail as length_error as well as bad_alloc; both become the kit's own
    // error.
    s->bytes_.reserve(reserve);
  } catch (const std::exception&) {
    odThrow(eOutOfMemory);
  }
  return s;
}

uint64_t OdVectorStream::seek(int64_t offset, OdDb::FilerSeekType origin) {
  const int64_t size = static_cast<int64_t>(bytes_.size());
  const int64_t base = origin == OdDb::kSeekFromCurrent ? static_cast<int64_t>(pos_)
                       : origin == OdDb::kSeekFromEnd   ? size
                                                        : 0;
  // As the paged stream: only within the bytes written.
  if ((offset < 0 && -offset > base) || base + offset > size) odThrow(eFilerError);
  pos_ = static_cast<size_t>(base + offset);
  return pos_;
}

uint8_t OdVectorStream::getByte() {
  if (pos_ >= bytes_.size()) odThrow(eUnexpectedEndOfFile);
  return bytes_[pos_++];
}

void OdVectorStream::getBytes(void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  if (n > bytes_.size() - pos_) odThrow(eUnexpectedEndOfFile);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
}

void OdVectorStream::putBytes(const void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Over what was written after a seek back, then appended: never cleared first.
  const size_t over = std::min<size_t>(n, bytes_.size() - pos_);
  if (over) std::memcpy(bytes_.data() + pos_, in, over);
  try {
    bytes_.insert(bytes_.end(), in + over, in + n);
  } catch (const std::exception&) {
    odThrow(eOutOfMemory);
  }
  pos_ += n;
}

const uint8_t* OdVectorStream::inMemory(uint64_t& size) {
  // Gives the unread part without moving the position. The pointer goes stale once a write makes
  // the vector reallocate.
  size = bytes_.size() - pos_;
  return bytes_.data() + pos_;
}

std::vector<uint8_t> OdVectorStream::take() {
  // The position must return to zero with the bytes gone, or the subtractions in getBytes and
  // putBytes would wrap.
  pos_ = 0;
  return std::exchange(bytes_, {});
}

std::vector<uint8_t> odReadWholeStream(OdStreamBuf* stream) {
  if (!stream) odThrow(eNullObjectPointer);
  const uint64_t len = stream->length(), at = stream->tell();
  // A stream positioned past its reported length counts as having nothing left, rather than
  // wrapping to a huge size.
  const uint64_t left = len > at ? len - at : 0;
  if (left > kOdMaxWholeRead) odThrow(eOutOfMemory);
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  for (size_t done = 0; done < bytes.size();) {
    // getBytes takes a 32-bit count, so the read goes in pieces of at most 1 GiB; the full 2 GiB
    // takes two.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
    stream->getBytes(bytes.data() + done, n);
    done += n;
  }
  return bytes;
}

const uint8_t* odStreamBytes(OdStreamBuf* stream, OdByteBlock& hold, size_t& size) {
  if (!stream) odThrow(eNullObjectPointer);
  uint64_t held = 0;
  // Nothing is read on this path, so the position isn't advanced here, whereas the path below
  // reads to the end. A null pointer, which an empty vector may also give, leads to that path.
  if (const uint8_t* in = stream->inMemory(held)) {
    if (held > kOdMaxWholeRead) odThrow(eOutOfMemory);
    size = size_t(held);
    return in;
  }
  const uint64_t len = stream->length(), at = stream->tell();
  const uint64_t left = len > at ? len - at : 0;
  if (left > kOdMaxWholeRead) odThrow(eOutOfMemory);
  // The returned pointer belongs to `hold`, so the caller must keep `hold` alive as long as the
  // bytes are used. Whatever it held before is freed.
  hold.data = std::make_unique_for_overwrite<uint8_t[]>(size_t(left));
  hold.size = size_t(left);
  for (size_t done = 0; done < hold.size;) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(hold.size - done, 1u << 30));
    stream->getBytes(hold.data.get() + done, n);
    done += n;
  }
  size = hold.size;
  return hold.data.get();
}
