#include "tests/support/Fixtures.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace qv::test {

std::string TestPattern(const std::string& size, const std::string& rate) {
  return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate;
}

std::string Tone(int sampleRate, int channels) {
  return "-f lavfi -i sine=f=440:sample_rate=" + std::to_string(sampleRate) + " -ac " + std::to_string(channels);
}

std::string BoardVideo(const std::string& bitRate, int gop, int bFrames, bool closedGop) {
  return "-c:v mpeg2video -b:v " + bitRate + " -minrate " + bitRate + " -maxrate " + bitRate +
         " -bufsize 1835008 -g " + std::to_string(gop) + " -bf " + std::to_string(bFrames) +
         (closedGop ? " -flags +cgop" : "") + " -sc_threshold 1000000000 -f mpeg2video";
}

SharedFixtures::SharedFixtures(std::map<std::string, Recipe> recipes) : m_recipes(std::move(recipes)) {
  char folder[] = "/tmp/qv-fixtures-XXXXXX";
  if (::mkdtemp(folder)) m_dir = folder;
}

SharedFixtures::~SharedFixtures() {
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

std::string SharedFixtures::Path(const std::string& name) {
  if (m_dir.empty()) return "";
  const std::string path = m_dir + "/" + name;
  if (std::filesystem::exists(path)) return path;
  const auto recipe = m_recipes.find(name);
  if (recipe == m_recipes.end()) return "";
  if (!recipe->second(path)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // a half-made file must not pass for the fixture next time
    return "";
  }
  return path;
}

}  // namespace qv::test
