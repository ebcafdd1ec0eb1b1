#include "platform/host/HostSession.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/host/PlugInLibrary.h"
#include "platform/host/PropertyList.h"
#include "platform/sys/Paths.h"

namespace qv::host {
namespace {

// Values the host puts into the fields the plug-in is to leave alone, so that a line shows they were kept.
constexpr int32_t kHostCompilerID = 0x51564831;  // "QVH1"
constexpr int32_t kHostCanCopyFrames = 1;
constexpr int32_t kHostCanOpen = 1;
constexpr int32_t kHostFixedScale = 2997;
constexpr int32_t kHostFixedSampleSize = 100;

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

std::string Field(const char* record, const char* name, const std::string& value) {
  return std::string(record) + "." + name + " = " + value;
}
std::string Field(const char* record, const char* name, int32_t value) {
  return Field(record, name, std::to_string(value));
}
std::string Code(const char* record, const char* name, uint32_t value) {
  return Field(record, name, Hex(value) + " '" + FourCCText(value) + "'");
}
std::string Text(const char* record, const char* name, const char* text, size_t size) {
  return Field(record, name, "\"" + std::string(text, strnlen(text, size)) + "\"");
}

// One loaded plug-in with the host's tables.
class Driver {
 public:
  Driver(HostSession::Output say, std::unique_ptr<PlugInLibrary> library, int failAllocation, bool giveFormats)
      : m_say(std::move(say)),
        m_memory([this](const std::string& line) { m_say("memory " + line); }),
        m_library(std::move(library)),
        m_giveFormats(giveFormats) {
    m_funcs.audioFuncs = &m_audio;
    m_funcs.videoFuncs = &m_video;
    m_funcs.memoryFuncs = m_memory.Table();
    m_params.hostFuncs = &m_funcs;
    m_memory.FailAllocation(failAllocation);
  }

  ~Driver() {
    m_library.reset();
    m_say("unloaded");
    m_say("memory " + m_memory.Counts());
  }

  /// Runs one selector with a fresh record and prints what came back; the host's result.
  int32_t Call(int32_t selector, int32_t index, bool nullRecord) {
    int32_t result = 0;
    switch (selector) {
      case kSelectorStartup:
        result = WithRecord<CompInfoRec>(selector, index, nullRecord, [](CompInfoRec& rec) {
          rec.compilerID = kHostCompilerID;
          rec.canCopyFrames = kHostCanCopyFrames;
          rec.canOpen = kHostCanOpen;
        });
        break;
      case kSelectorGetVideoFormat:
        result = WithRecord<CompFileInfoRec>(selector, index, nullRecord, [](CompFileInfoRec& rec) {
          rec.compilerID = kHostCompilerID;
          rec.fixedScale = kHostFixedScale;
          rec.fixedSampleSize = kHostFixedSampleSize;
        });
        break;
      case kSelectorGetAudioFormat: {
        CompAudioInfoRec rec{};
        rec.compilerID = kHostCompilerID;
        if (m_giveFormats) rec.audioFormats = static_cast<AudioFormats*>(m_memory.Allocate(sizeof(AudioFormats)));
        result = Enter(selector, nullRecord ? nullptr : &rec, index);
        if (!nullRecord) {
          Print(rec);
          // The block is the host's whoever allocated it.
          if (rec.audioFormats) m_memory.Table()->disposePtr(rec.audioFormats);
        } else if (rec.audioFormats) {
          m_memory.Table()->disposePtr(rec.audioFormats);
        }
        break;
      }
      case kSelectorCheckSettings: {
        HostOutputRec rec = DefaultOutput();
        result = Enter(selector, nullRecord ? nullptr : &rec, index);
        break;
      }
      case kSelectorGetFilePrefs: {
        FilePrefsArg arg{};
        result = Enter(selector, nullRecord ? nullptr : &arg, index);
        if (arg.compilerPrefs) m_memory.Table()->disposePtr(arg.compilerPrefs);
        break;
      }
      case kSelectorGetSubTypePrefs:
      case kSelectorGetAudSubTypePrefs: {
        SubTypePrefsArg arg{};
        arg.subType = selector == kSelectorGetSubTypePrefs ? MakeFourCC("QVM2") : MakeFourCC("QVAC");
        result = Enter(selector, nullRecord ? nullptr : &arg, index);
        if (arg.subTypePrefs) m_memory.Table()->disposePtr(arg.subTypePrefs);
        break;
      }
      case kSelectorDoCompile: {
        HostCompileRec rec{};
        rec.outputRec = DefaultOutput();
        std::snprintf(rec.outputFile, sizeof rec.outputFile, "%s", "c:\\out\\movie");
        rec.outputFileRef = sys::kInvalidHandleValue;
        rec.endFrame = 30;
        result = Enter(selector, nullRecord ? nullptr : &rec, index);
        break;
      }
      default:
        result = Enter(selector, nullptr, index);
        break;
    }
    m_say("result " + std::to_string(selector) + " " + std::to_string(result));
    m_say("memory " + m_memory.Counts());
    return result;
  }

  HostMemory& memory() { return m_memory; }

 private:
  static HostOutputRec DefaultOutput() {
    HostOutputRec rec{};
    rec.doVideo = 1;
    rec.doAudio = 1;
    rec.audioSubtype = MakeFourCC("QVAC");
    rec.width = 720;
    rec.height = 480;
    rec.timebase = {2997, 100};
    rec.audioRate = 48000;
    rec.audioSampleType = 16;
    rec.stereo = 1;
    return rec;
  }

  // A fresh record of the host's, prepared, handed over (or null in its place) and printed.
  template <typename Record, typename Prepare>
  int32_t WithRecord(int32_t selector, int32_t index, bool nullRecord, Prepare prepare) {
    Record rec{};
    prepare(rec);
    const int32_t result = Enter(selector, nullRecord ? nullptr : &rec, index);
    if (!nullRecord) Print(rec);
    return result;
  }

  int32_t Enter(int32_t selector, void* record, int32_t index) {
    m_say("call " + std::to_string(selector) + " index " + std::to_string(index));
    return m_library->Call(selector, &m_params, reinterpret_cast<intptr_t>(record), index);
  }

  void Print(const CompInfoRec& r) {
    const char* n = "compInfoRec";
    m_say(Field(n, "compilerID", Hex(static_cast<uint32_t>(r.compilerID))));
    m_say(Code(n, "fileType", r.fileType));
    m_say(Code(n, "classID", r.classID));
    m_say(Field(n, "hasSetup", r.hasSetup));
    m_say(Field(n, "compilesVideo", r.compilesVideo));
    m_say(Field(n, "compilesAudio", r.compilesAudio));
    m_say(Field(n, "hasAllocator", r.hasAllocator));
    m_say(Field(n, "canCopyFrames", r.canCopyFrames));
    m_say(Field(n, "canOpen", r.canOpen));
    m_say(Field(n, "singleFrame", r.singleFrame));
    m_say(Text(n, "compilerName", r.compilerName, sizeof r.compilerName));
  }

  void Print(const CompFileInfoRec& r) {
    const char* n = "compFileInfoRec";
    m_say(Field(n, "compilerID", Hex(static_cast<uint32_t>(r.compilerID))));
    m_say(Code(n, "subtype", static_cast<uint32_t>(r.subtype)));
    m_say(Text(n, "name", r.name, sizeof r.name));
    m_say(Field(n, "canForceKeyframes", r.canForceKeyframes));
    m_say(Field(n, "depthsSupported", r.depthsSupported));
    m_say(Field(n, "paletteAtDepth", r.paletteAtDepth));
    m_say(Field(n, "frameMultiple", r.frameMultiple));
    m_say(Field(n, "minWidth", r.minWidth));
    m_say(Field(n, "minHeight", r.minHeight));
    m_say(Field(n, "maxWidth", r.maxWidth));
    m_say(Field(n, "maxHeight", r.maxHeight));
    m_say(Field(n, "canDoFields", r.canDoFields));
    m_say(Field(n, "canDoQuality", r.canDoQuality));
    m_say(Field(n, "canSetDataRate", r.canSetDataRate));
    m_say(Field(n, "hasSetup", r.hasSetup));
    m_say(Field(n, "canDelta", r.canDelta));
    m_say(Field(n, "fixedTimebase", r.fixedTimebase));
    m_say(Field(n, "fixedScale", r.fixedScale));
    m_say(Field(n, "fixedSampleSize", r.fixedSampleSize));
    m_say(Field(n, "defaultQuality", r.defaultQuality));
    m_say(Field(n, "defaultKeyFrameRate", r.defaultKeyFrameRate));
  }

  void Print(const CompAudioInfoRec& r) {
    const char* n = "compAudioInfoRec";
    m_say(Field(n, "compilerID", Hex(static_cast<uint32_t>(r.compilerID))));
    m_say(Code(n, "subtype", static_cast<uint32_t>(r.subtype)));
    m_say(Field(n, "hasSetup", r.hasSetup));
    m_say(Text(n, "name", r.name, sizeof r.name));
    m_say(Field(n, "audioFormats", r.audioFormats ? "block" : "none"));
    if (r.audioFormats) {
      m_say(Field(n, "audioDepths", r.audioFormats->audioDepths));
      m_say(Field(n, "audioRate", r.audioFormats->audioRate));
    }
  }

  HostSession::Output m_say;
  HostMemory m_memory;
  AudioFuncs m_audio{};
  VideoFuncs m_video{};
  HostFuncs m_funcs{};
  StdParams m_params{};
  std::unique_ptr<PlugInLibrary> m_library;
  bool m_giveFormats;
};

}  // namespace

HostSession::HostSession(Output output) : m_output(std::move(output)) {}

std::string HostSession::Resolve(const std::string& plugIn) {
  if (plugIn.find('/') != std::string::npos) return plugIn;
  return sys::ExecutableDir() + "/" + plugIn;
}

int HostSession::List(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    Say("folder cannot be read: " + folder);
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const PropertyListRead read = ReadPropertyList(path);
    switch (read.outcome) {
      case PropertyListRead::Outcome::kList:
        if (read.list.IsCompileModule()) {
          Say("plug-in " + name + " " + read.list.Name());
        } else {
          const Property* kind = read.list.Find(kKindKey);
          Say("other " + name + " " +
              (kind && kind->data.size() == 4
                   ? FourCCText(static_cast<FourCC>(kind->data[0] | kind->data[1] << 8 | kind->data[2] << 16 |
                                                    static_cast<uint32_t>(kind->data[3]) << 24))
                   : std::string("without kind")));
        }
        break;
      case PropertyListRead::Outcome::kDamaged:
      case PropertyListRead::Outcome::kUnreadable:
        Say("damaged " + name + " " + read.reason);
        break;
      case PropertyListRead::Outcome::kNotElf:
      case PropertyListRead::Outcome::kNoList:
        break;
    }
  }
  return 0;
}

int HostSession::Info(const std::string& plugIn) {
  std::string error;
  auto library = PlugInLibrary::Load(Resolve(plugIn), &error);
  if (!library) {
    Say(error);
    return 1;
  }
  Driver driver(m_output, std::move(library), m_failAllocation, m_giveFormats);
  driver.Call(kSelectorStartup, 0, false);
  for (int32_t index = 0; driver.Call(kSelectorGetVideoFormat, index, false) == kResultNoError; ++index) {
  }
  for (int32_t index = 0; driver.Call(kSelectorGetAudioFormat, index, false) == kResultNoError; ++index) {
  }
  driver.Call(kSelectorShutdown, 0, false);
  return 0;
}

int HostSession::Run(const std::string& plugIn, const std::vector<std::string>& selectors) {
  struct Step {
    int32_t selector;
    int32_t index;
    bool null;
  };
  std::vector<Step> steps;
  for (const auto& token : selectors) {
    Step step{0, 0, false};
    const size_t colon = token.find(':');
    char* end = nullptr;
    const std::string head = token.substr(0, colon);
    step.selector = static_cast<int32_t>(std::strtol(head.c_str(), &end, 10));
    bool ok = !head.empty() && *end == '\0';
    if (ok && colon != std::string::npos) {
      const std::string tail = token.substr(colon + 1);
      if (tail == "null") {
        step.null = true;
      } else {
        step.index = static_cast<int32_t>(std::strtol(tail.c_str(), &end, 10));
        ok = !tail.empty() && *end == '\0';
      }
    }
    if (!ok) {
      Say("bad selector: " + token);
      return 2;
    }
    steps.push_back(step);
  }
  std::string error;
  auto library = PlugInLibrary::Load(Resolve(plugIn), &error);
  if (!library) {
    Say(error);
    return 1;
  }
  Driver driver(m_output, std::move(library), m_failAllocation, m_giveFormats);
  for (const Step& step : steps) driver.Call(step.selector, step.index, step.null);
  return 0;
}

}  // namespace qv::host
