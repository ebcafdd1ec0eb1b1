/*
 * Keeps the path given at construction and hands it to m_reader at Open().
 */
#include "controller/MediaReader.h"

namespace qv::controller {

AviWaveMediaReader::AviWaveMediaReader(const std::string& path) : m_path(path) {}

uint16_t AviWaveMediaReader::Open() { return m_reader.Open(m_path.c_str(), nullptr); }

}  // namespace qv::controller
