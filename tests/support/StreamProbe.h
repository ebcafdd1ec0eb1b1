#pragma once
// What the outside tools see in an encoded file, for the tests of real encodes: ffprobe's fields of one stream,
// its lines, and the picture types in display order.

#include <map>
#include <string>
#include <vector>

namespace qv::test {

/// ffprobe's "key=value" fields of one stream.
struct StreamFields {
  std::map<std::string, std::string> fields;
  std::string operator[](const std::string& key) const;
  long Number(const std::string& key) const;
};

/// The fields `entries` (ffprobe's stream entries, comma-separated; ffprobe options may follow) of `stream`
/// ("v:0", "a:0") of `file`.
StreamFields ProbeStream(const std::string& file, const std::string& stream, const std::string& entries);

/// The non-empty lines of `text`.
std::vector<std::string> Lines(const std::string& text);

/// The picture types ('I', 'P', 'B') of the first video stream of `file`, in display order.
std::string PictureTypes(const std::string& file);

/// Where the pictures of `types` differ from GOPs of `n` in display order with a P picture every `m` (in a closed
/// GOP the last picture is a P picture too): "" when they do not, else the first difference. The last `m`
/// pictures, which the encoder may have ended early, are not compared.
std::string GopStructureDiffers(const std::string& types, int n, int m, bool closedGop);

}  // namespace qv::test
