/*
 * Reads what a player printed about its device, its surface allocations and its frames, and judges
 * whether the renderer took the way those answers call for. Text lines become small records whose
 * unreadable values are marked, so that the checks fail on them rather than judge by defaults.
 * CheckRendererAllocations replays each allocation group against the expected sequence of
 * requests; CheckPoolAnswers does so for runs with a chosen surface pool and pairs calls with
 * frame counts by position, so line order matters. AllowStretchedEdges stands apart and alters a
 * screenshot. The self-test runs both checks on made-up sequences.
 */
#include "platform_answers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "text.h"

namespace e2e {
namespace {

// Bits of a surface request. The checks build the flags they expect by adding and removing these:
// 0x8 with the texture bit added is 0xC, and without it 0x8 again.
constexpr unsigned long kRenderTarget = 0x1, kTexture = 0x4, kOffscreen = 0x8;

std::string RequestText(const SurfaceRequest& request) {
  char text[96];
  std::snprintf(text, sizeof text, "flags 0x%lX, asked %ld, made %ld, %s", request.flags, request.asked, request.made,
                Hex(request.hr).c_str());
  // The pool part is left off for a request that carries no pool, so such a request prints in the
  // short form.
  if (request.pool.empty()) return text;
  return std::string(text) + ", pool " + request.pool + ", made in " + request.madePool;
}

// rfind with position 0 can only match at the very start, so the rest of a long line is not
// searched.
bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// A count or an HRESULT as printed; false where the field is missing or not one.
bool ReadNumber(const std::string& line, const char* name, long& value) {
  const std::string text = Field(line, name);
  // A minus sign is allowed only in front. The length test below then refuses a lone "-" as well
  // as an empty text, and the digits are searched from behind the sign.
  const bool negative = !text.empty() && text[0] == '-';
  if (text.size() == (negative ? 1u : 0u) ||
      text.find_first_not_of("0123456789", negative ? 1 : 0) != std::string::npos) {
    return false;
  }
  // Reached only with a text of digits, so there is no trailing text to look for. On a refusal
  // above, `value` keeps what the caller had in it.
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}
// Accepts exactly "0x" and eight digits with capital letters, such as 0x8007000E. A shortened or
// lower-case number is refused, which keeps a cut-off line from being read as another result.
bool ReadResult(const std::string& line, const char* name, unsigned long& value) {
  const std::string text = Field(line, name);
  if (text.size() != 10 || text.rfind("0x", 0) != 0 || text.find_first_not_of("0123456789ABCDEF", 2) != std::string::npos) {
    return false;
  }
  value = std::strtoul(text.c_str(), nullptr, 16);
  return true;
}

// The record is complete only when wellFormed is true. The result fields are read in a chain that
// stops at the first bad one, so later ones may still hold their initial values; test wellFormed
// before using them.
DeviceAnswers ReadDeviceLine(const std::string& line) {
  DeviceAnswers device;
  const std::string dynamic = Field(line, "dynamic_textures"), pow2 = Field(line, "pow2");
  // Both parts must be read: "3.0" gives 3 and 0, while "3" alone converts one number and makes
  // the line malformed.
  const bool shader = std::sscanf(Field(line, "pixel_shader").c_str(), "%d.%d", &device.shaderMajor,
                                  &device.shaderMinor) == 2;
  device.dynamicTextures = dynamic == "1";
  device.pow2 = pow2 == "1";
  // The two flags must be exactly 0 or 1. Above, any other text simply becomes false, so without
  // this test a missing answer would look like a device that lacks the feature.
  device.wellFormed = (dynamic == "0" || dynamic == "1") && (pow2 == "0" || pow2 == "1") && shader &&
                      ReadResult(line, "l8_dynamic", device.l8Dynamic) && ReadResult(line, "l8_filter", device.l8Filter) &&
                      ReadResult(line, "l8_dynamic_filter", device.l8DynamicFilter);
  return device;
}

// An unreadable result or count is recorded as made = -1. CheckPoolCalls accepts that neither as a
// success, which needs at least 1, nor as a refusal, which needs exactly 0.
PoolCall ReadPoolCall(const std::string& line) {
  PoolCall call;
  call.format = Field(line, "format");
  call.asked = Field(line, "pool_asked");
  call.pool = Field(line, "pool");
  call.size = Field(line, "size");
  if (!ReadResult(line, "hr", call.hr) || !ReadNumber(line, "made", call.made)) call.made = -1;
  return call;
}

// One bad field marks the whole record with presented = -1, and CheckPoolAnswers then neither
// judges its contents nor adds it to the total.
PoolFrames ReadPoolFrames(const std::string& line) {
  PoolFrames frames;
  frames.format = Field(line, "format");
  frames.pool = Field(line, "pool");
  const bool read = ReadNumber(line, "presented", frames.presented) && ReadNumber(line, "read", frames.read) &&
                    ReadNumber(line, "pattern", frames.pattern) && ReadNumber(line, "zero", frames.zero) &&
                    ReadNumber(line, "worst", frames.worst) && ReadResult(line, "lock_hr", frames.lockHr) &&
                    ReadResult(line, "clear_hr", frames.clearHr);
  if (!read) frames.presented = -1;
  return frames;
}

// Decides which successful helper calls must have a frames line. LibraryConverts names the same
// four formats itself, split by whether the size must be even, so a new format concerns both
// places.
bool IsYuvFormat(const std::string& format) {
  return format == "YV12" || format == "NV12" || format == "YUY2" || format == "UYVY";
}

std::string ShaderText(const DeviceAnswers& device) {
  return std::to_string(device.shaderMajor) + "." + std::to_string(device.shaderMinor);
}

// What a conversion in a pixel shader needs of the device and this one lacks, or "".
std::string ShaderPathLacks(const DeviceAnswers& device) {
  // Callers treat an empty result as "nothing is missing", so each requirement has to add text
  // when it is not met. Two gaps read as "dynamic textures, pixel shader 2.0".
  std::string lacks;
  const auto lack = [&](bool missing, const char* what) {
    if (missing) lacks += std::string(lacks.empty() ? "" : ", ") + what;
  };
  lack(!device.dynamicTextures, "dynamic textures");
  // Only the major number counts, so 2.0 and 3.0 both pass and 1.4 does not.
  lack(device.shaderMajor < 2, "pixel shader 2.0");
  lack(Failed(device.l8Dynamic), "dynamic L8 textures");
  // This asks for the combined answer, dynamic and filtered at once. The answer for filtering
  // alone is printed elsewhere but is no requirement here.
  lack(Failed(device.l8DynamicFilter), "filtering of dynamic L8 textures");
  return lacks;
}

// Every helper call in its place: the pool asked for first, the default pool after
// another was refused; what each made. Fills `made` with the calls that made surfaces.
void CheckPoolCalls(const std::vector<PoolCall>& calls, const std::string& asked, Findings& findings,
                    std::vector<const PoolCall*>& made) {
  // Carries the expectation from one call to the next. Asked for "systemmem", a refusal makes it
  // "default" for the following call, and that call's outcome sets it back to "systemmem".
  std::string wanted = asked;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const PoolCall& call = calls[i];
    const bool succeeded = call.made >= 0 && !Failed(call.hr);
    // A success has to name its pool and size and to have made at least one surface; a refusal
    // must have made none. A result code and a count that contradict each other fail here.
    const bool counted = succeeded ? call.made >= 1 && call.pool != "-" && !call.size.empty() : call.made == 0;
    std::string what = Format("helper call %zu: %s asked for in the %s pool (expected %s): %s, %ld made", i + 1,
                              call.format.c_str(), call.asked.c_str(), wanted.c_str(), Hex(call.hr).c_str(), call.made);
    if (succeeded) what += ", in the " + call.pool + " pool, " + call.size;
    // Surfaces made in another pool are only mentioned. The finding rests on what was asked for
    // and on the counts.
    if (succeeded && call.pool != call.asked) what += " (not the pool asked for)";
    findings.push_back({call.asked == wanted && counted, what});
    // Stores a pointer into `calls`, so that vector must outlive `made` and must not grow or
    // shrink while the pointers are in use.
    if (succeeded) made.push_back(&call);
    // After a refusal of another pool the default one; after anything else the
    // next allocation asks for the pool of the run again.
    wanted = !succeeded && call.asked != "default" ? "default" : asked;
  }
}

// What the frames of one allocation held. `control`: frames of the default pool,
// which must hold the pattern; elsewhere what they held is the platform's answer.
Finding JudgeFrameContent(const PoolFrames& frames, bool rewrites) {
  const std::string figures = Format("%s frames in the %s pool: %ld of %ld read held the pattern, %ld were zero, "
                                     "largest sample difference of the others %ld",
                                     frames.format.c_str(), frames.pool.c_str(), frames.pattern, frames.read,
                                     frames.zero, frames.worst);
  // Frames that are neither the pattern nor zero, found by subtraction: of 6 read, 1 pattern and 4
  // zero leave one unexplained.
  const bool others = frames.pattern + frames.zero < frames.read;
  // A renderer that writes every frame must show the pattern in each one read, and at least one
  // must have been read. One that writes its buffers once needs a single pattern frame, with
  // cleared ones making up the rest: 1 and 5 of 6 pass.
  const bool held = rewrites ? frames.read >= 1 && frames.pattern == frames.read
                             : frames.pattern >= 1 && !others;
  // Only the default pool gets a verdict that can fail. For another pool the same figures become a
  // note, so a run in system memory with nothing but zero frames is still accepted.
  if (frames.pool == "default") {
    return {held, figures + (rewrites ? " (the renderer writes every frame)" : " (the renderer writes its buffers once)")};
  }
  const char* written = rewrites ? "the renderer wrote every frame into them and they played"
                                 : "the renderer wrote its buffers into them once (the later frames show the clear) "
                                   "and they played";
  const char* verdict = held ? written
                             : (frames.pattern == 0 ? "no frame held the pattern" : "not every frame held the pattern");
  return Note(figures + ": " + verdict);
}

// The device's way for an allocation: textures asked for first (the renderer's flags
// with the texture flag), and after a refusal offscreen surfaces of the same count,
// except for render targets; the renderer's helper answers as the platform allows,
// and may refuse what the platform could make (Wine's VMR-9 makes no YUV textures).
// `calls` are the helper calls of that way; `way` gets its name appended.
bool DeviceWayTaken(const AllocationGroup& group, const std::vector<SurfaceRequest>& calls, bool allocated,
                    std::string& way) {
  // `way` is extended before each result is worked out, so a failed finding still says which
  // branch the calls came closest to. The answers of the platform are used to confirm a success or
  // the final refusal, not to choose the branch.
  const bool renderTargets = (group.allocation.flags & kRenderTarget) != 0;
  const unsigned long flags = group.allocation.flags;
  const long asked = group.allocation.asked;
  // The request must be the renderer's own flags plus the texture bit, for the same count: an
  // allocation with 0x8 has to start with 0xC.
  const bool firstAsked = !calls.empty() && calls[0].flags == (flags | kTexture) && calls[0].asked == asked;
  // The fallback drops the texture bit and sets the offscreen one, so 0xC turns into 0x8.
  // Requiring exactly two calls rules out further attempts after it.
  const bool secondAsked = calls.size() == 2 && calls[1].flags == ((flags & ~kTexture) | kOffscreen) &&
                           calls[1].asked == asked;
  // Once textures are made there must be no second call, the platform must have said that textures
  // are possible, and the count must agree in both the helper call and the allocation.
  if (firstAsked && calls[0].hr == 0) {
    way += "textures made";
    return calls.size() == 1 && group.platform.texture && calls[0].made == asked && allocated;
  }
  if (renderTargets) {
    way += "render targets refused, no fallback";
    // With no fallback allowed, the helper's result has to come back unchanged as the result of
    // the allocation.
    return calls.size() == 1 && firstAsked && group.allocation.hr == calls[0].hr;
  }
  if (secondAsked && calls[1].hr == 0) {
    way += "textures refused, offscreen surfaces made (the copy path)";
    // The copy path is right only after textures were really refused and where the platform says
    // it can make offscreen surfaces.
    return firstAsked && Failed(calls[0].hr) && group.platform.offscreen && calls[1].made == asked && allocated;
  }
  way += "textures and offscreen surfaces refused";
  // Refused twice is acceptable only if the platform itself says that offscreen surfaces cannot be
  // made, and if the allocation returns the result of the second call. A refusal of textures needs
  // no such confirmation.
  return firstAsked && Failed(calls[0].hr) && secondAsked && !group.platform.offscreen &&
         group.allocation.hr == calls[1].hr && Failed(group.allocation.hr);
}

}  // namespace

// Tells whether the library's own conversion is to be expected for this allocation. Format, flags
// and size are tested first because they need no parsing of the device line; any doubt in the
// answers gives false, and the device's way is then expected.
bool LibraryConverts(const PlatformAnswers& platform, unsigned long rendererFlags, const std::string& size) {
  constexpr unsigned long kDxvaTarget = 0x2;
  const std::string& format = platform.format;
  const bool planar = format == "YV12" || format == "NV12";
  if (!planar && format != "YUY2" && format != "UYVY") return false;
  // Render targets and surfaces with the flag 0x2 are not candidates for the conversion, whatever
  // their format.
  if ((rendererFlags & (kRenderTarget | kDxvaTarget)) != 0) return false;
  int width = 0, height = 0;
  // A size that does not read as two positive numbers ends the test here, before the parity check
  // uses them.
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1) return false;
  // These two formats store one chroma sample for each 2 x 2 pixels, so 641x360 is refused for
  // them. The other two go on with an odd size.
  if (planar && (width % 2 != 0 || height % 2 != 0)) return false;
  if (platform.deviceLine.empty()) return false;
  const DeviceAnswers device = ReadDeviceLine(platform.deviceLine);
  // wellFormed comes first, since the capabilities of a half-read line may be initial values.
  return device.wellFormed && ShaderPathLacks(device).empty();
}

// The first helper call that did not fail decides. Flags 0x8 give Copy and 0xC gives Texture,
// because the texture bit takes precedence; offscreen surfaces in system memory also count as
// Copy.
TakenWay WayTaken(const AllocationGroup& group) {
  if (!group.allocationSeen || Failed(group.allocation.hr)) return TakenWay::None;
  for (const SurfaceRequest& call : group.helperCalls) {
    if (Failed(call.hr)) continue;
    return (call.flags & kOffscreen) != 0 && (call.flags & kTexture) == 0 ? TakenWay::Copy : TakenWay::Texture;
  }
  return TakenWay::None;
}

Findings CheckRendererAllocations(const std::vector<AllocationGroup>& groups, const std::string& streamFormat) {
  Findings findings;
  findings.push_back({!groups.empty(), "the renderer's allocations printed: " + std::to_string(groups.size())});
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const AllocationGroup& group = groups[i];
    const std::string which = "allocation " + std::to_string(i + 1) + " (" + group.platform.format + "): ";
    // Without both records there is nothing to compare the calls with, so the group fails at once
    // and the loop goes on to the next.
    if (!group.platform.seen || !group.allocationSeen) {
      findings.push_back({false, which + "no platform answers or no InitializeDevice line"});
      continue;
    }
    const unsigned long flags = group.allocation.flags;
    const long asked = group.allocation.asked;
    const auto& calls = group.helperCalls;
    std::string seen;
    for (const SurfaceRequest& call : calls) seen += "; " + RequestText(call);
    const std::string context = std::string("the platform's answers texture ") + (group.platform.texture ? "1" : "0") +
                                ", offscreen " + (group.platform.offscreen ? "1" : "0") + ", conversion " +
                                (group.platform.conversion ? "1" : "0") + "; helper calls" + seen;
    // Both the result and the count must be right; an allocation that reports success with fewer
    // surfaces than asked for does not pass.
    const bool allocated = group.allocation.hr == 0 && group.allocation.made == asked;
    std::string way;
    bool ok = false;
    // A copy, because the refused system memory request may be taken off its front, while `calls`
    // must stay whole for the comparison of sizes further down.
    std::vector<SurfaceRequest> deviceCalls = calls;
    if (LibraryConverts(group.platform, flags, calls.empty() ? "" : calls.front().size)) {
      // The library converts the frames itself: offscreen surfaces in system memory,
      // asked for once; where the helper refuses them, the device's way follows.
      const SurfaceRequest* const first = calls.empty() ? nullptr : &calls.front();
      // All four properties have to fit: the offscreen bit without the texture bit, the count and
      // the pool. For an allocation with flags 0x8 that is a request with 0x8 in "systemmem".
      const bool convertedAsked = first != nullptr && first->flags == ((flags & ~kTexture) | kOffscreen) &&
                                  first->asked == asked && first->pool == "systemmem";
      if (convertedAsked && first->hr == 0) {
        way = "offscreen surfaces in system memory for the library's own conversion";
        // The pool in which the surfaces were really made is tested as well, so a helper that
        // accepts the request but answers from the default pool fails.
        ok = calls.size() == 1 && first->made == asked && first->madePool == "systemmem" && allocated;
      } else if (convertedAsked) {
        way = "system memory refused, then ";
        // With the refused request gone, the texture attempt is at index 0 again, where
        // DeviceWayTaken looks for it. Three calls become the two that it knows.
        deviceCalls.erase(deviceCalls.begin());
      } else {
        way = "the library's own conversion not asked for (offscreen surfaces in system memory, flags " +
              Hex((flags & ~kTexture) | kOffscreen) + ")";
        deviceCalls.clear();
      }
    }
    // Runs when no conversion was expected, which leaves `way` empty, or when the list was
    // shortened above. After a system memory success neither is true, and the `ok` worked out
    // there stands.
    if (way.empty() || deviceCalls.size() < calls.size()) ok = DeviceWayTaken(group, deviceCalls, allocated, way);
    findings.push_back({ok, which + way + ": InitializeDevice " + RequestText(group.allocation) + "; " + context});
  }
  if (!groups.empty()) {
    // Earlier groups may end in a refusal, because the renderer can go on to another format. The
    // last one has to have succeeded.
    const AllocationGroup& last = groups.back();
    findings.push_back({last.allocationSeen && last.allocation.hr == 0,
                        "the last allocation (" + last.platform.format + ") made its surfaces"});
  }
  // Without a stream format the findings about single allocations are complete, and the question
  // of what became of the stream's format is left out.
  if (streamFormat.empty()) return findings;
  // The first group of the format is taken, so the judgement concerns the first time the renderer
  // asked for it.
  const auto stream = std::find_if(groups.begin(), groups.end(),
                                   [&](const AllocationGroup& group) { return group.platform.format == streamFormat; });
  if (stream == groups.end()) {
    findings.push_back({false, "the renderer never asked for " + streamFormat});
    return findings;
  }
  if (Failed(stream->allocation.hr)) {
    // The platform cannot make the format at all: refused with its answer, the
    // renderer connects with another format of the decoder's.
    const bool after = stream + 1 != groups.end() && groups.back().allocation.hr == 0;
    // A refusal of the stream's format is accepted on two conditions: the platform cannot make
    // offscreen surfaces of it, and a later group exists whose last allocation succeeded. R8G8B8
    // refused and then YV12 made passes; R8G8B8 refused as the last group does not.
    findings.push_back({!stream->platform.offscreen && after,
                        "the stream came as " + streamFormat + ", which the platform cannot make: refused with " +
                            Hex(stream->allocation.hr) + ", then played as " + groups.back().platform.format});
  } else {
    findings.push_back({true, "the stream came as " + streamFormat + " and its surfaces were made"});
  }
  return findings;
}


// Changes the bitmap in place, so it has to run before the comparison that is meant to profit from
// it. The returned note tells how many pixels were replaced.
Finding AllowStretchedEdges(Bitmap& bitmap) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // With a single column or row there is no inner neighbour, and the indexes width - 2 or height -
  // 2 would be negative.
  if (width < 2 || height < 2) return Note("no stretched edges to allow for: the screenshot is too small");
  long taken = 0;
  int darkest = 0;
  const auto allow = [&](int x, int y, int innerX, int innerY) {
    const Rgb pixel = bitmap.At(x, y), inner = bitmap.At(innerX, innerY);
    // The largest darkening over the channels: (98,97,100) beside (100,100,100) gives 3.
    const int darker = std::max({inner.r - pixel.r, inner.g - pixel.g, inner.b - pixel.b});
    const bool lighter = pixel.r > inner.r || pixel.g > inner.g || pixel.b > inner.b;
    // A pixel that is equal, lighter in even one channel or darker than the allowance stays as it
    // is, so a real defect at the edge is still seen by later checks.
    if (darker == 0 || lighter || darker > kStretchedEdgeAllowance) return;
    bitmap.Set(x, y, inner);
    ++taken;
    darkest = std::max(darkest, darker);
  };
  // The corner first, from its diagonal neighbour, then the column and the row.
  allow(width - 1, height - 1, width - 2, height - 2);
  // Stops before the corner, which has been handled. The neighbours read here and in the next loop
  // all lie inside the last column and row, so a replaced value is never copied onward.
  for (int y = 0; y < height - 1; ++y) allow(width - 1, y, width - 2, y);
  for (int x = 0; x < width - 1; ++x) allow(x, height - 1, x, height - 2);
  char text[256];
  std::snprintf(text, sizeof text,
                "allowed (DXVK, a resize without a new device): the outermost client column and row, %ld pixels darker "
                "than their inner neighbours by up to %d levels (at most %d), taken as those",
                taken, darkest, kStretchedEdgeAllowance);
  return Note(text);
}

// Keeps the lines in the order printed and passes over all others. CheckPoolCalls follows that
// order, and CheckPoolAnswers pairs frames with calls by it.
PoolAnswers ReadPoolAnswers(std::istream& in) {
  PoolAnswers answers;
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the line feed. A carriage return left behind would become part of the
    // last field, and ReadResult would refuse it as one character too long.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The space belongs to the prefix, so that a longer word which merely begins the same is not
    // taken for this kind of line.
    if (StartsWith(line, "device ")) answers.devices.push_back(ReadDeviceLine(line));
    if (StartsWith(line, "surface_pool ")) answers.calls.push_back(ReadPoolCall(line));
    if (StartsWith(line, "surface_frames ")) answers.frames.push_back(ReadPoolFrames(line));
  }
  return answers;
}

std::string SurfacePoolAsked(const std::vector<std::string>& playerArguments) {
  // Comparing i + 1 with the size ends the loop before the last argument, so an option without a
  // value is not followed past the end. If the option is repeated, the first one counts.
  for (std::size_t i = 0; i + 1 < playerArguments.size(); ++i) {
    if (playerArguments[i] == "--surface-pool") return playerArguments[i + 1];
  }
  return "";
}

// Works through the device, the helper calls, the frames of each allocation and last the total. A
// failed part does not end the run, so the findings describe all of it.
Findings CheckPoolAnswers(const PoolAnswers& answers, const std::string& asked, bool rewrites, long presented) {
  Findings findings;
  // all_of is true for an empty list, so the presence of at least one device line is tested
  // separately.
  const bool devicesRead = !answers.devices.empty() &&
                           std::all_of(answers.devices.begin(), answers.devices.end(),
                                       [](const DeviceAnswers& device) { return device.wellFormed; });
  findings.push_back({devicesRead, Format("the device's answers printed and read: %zu line(s)", answers.devices.size())});
  if (devicesRead) {
    // Describes the first device line only, while all of them had to be well formed to get here.
    const DeviceAnswers& device = answers.devices.front();
    const std::string lacks = ShaderPathLacks(device);
    // A device that lacks something is only noted: the line says what the platform can do and does
    // not judge the player.
    findings.push_back(Note(Format("the device: dynamic textures %d, pixel shader %s, power-of-two textures %d; "
                                   "D3DFMT_L8 as a texture: D3DUSAGE_DYNAMIC %s, D3DUSAGE_QUERY_FILTER %s, both %s: %s",
                                   device.dynamicTextures ? 1 : 0, ShaderText(device).c_str(), device.pow2 ? 1 : 0,
                                   Hex(device.l8Dynamic).c_str(), Hex(device.l8Filter).c_str(),
                                   Hex(device.l8DynamicFilter).c_str(),
                                   lacks.empty() ? "a conversion in a pixel shader has what it needs"
                                                 : ("a conversion in a pixel shader lacks " + lacks).c_str())));
  }
  findings.push_back({!answers.calls.empty(), Format("helper calls for surfaces in a pool: %zu", answers.calls.size())});
  std::vector<const PoolCall*> made;
  CheckPoolCalls(answers.calls, asked, findings, made);
  // Refusals on the way are allowed, but a run whose last request was refused had no surfaces to
  // go on with.
  findings.push_back({!answers.calls.empty() && answers.calls.back().made >= 1 && !Failed(answers.calls.back().hr),
                      "the last helper call made its surfaces"});

  // Only successful calls for a YUV format are kept, in their original order, so entry i belongs
  // to frames line i.
  std::vector<const PoolCall*> yuv;
  for (const PoolCall* call : made) {
    if (IsYuvFormat(call->format)) yuv.push_back(call);
  }
  findings.push_back({answers.frames.size() == yuv.size(),
                      Format("a frames line for each allocation of a YUV format: %zu, expected %zu",
                             answers.frames.size(), yuv.size())});
  long total = 0;
  for (std::size_t i = 0; i < answers.frames.size(); ++i) {
    const PoolFrames& frames = answers.frames[i];
    // Surplus frames lines get a null pointer and fail to match, instead of reading past the end
    // of the list.
    const PoolCall* const call = i < yuv.size() ? yuv[i] : nullptr;
    // Every frame presented must have been read unless locking failed: 30 presented and 29 read
    // passes only with a failed lock. Neither the pattern count nor the zero count may exceed the
    // frames read.
    const bool counted = frames.presented >= 0 && frames.read <= frames.presented &&
                         (Failed(frames.lockHr) || frames.read == frames.presented) &&
                         frames.pattern <= frames.read && frames.zero <= frames.read;
    const bool matches = call != nullptr && frames.format == call->format && frames.pool == call->pool;
    findings.push_back({counted && matches,
                        Format("frames %zu (%s, %s pool): %ld presented, %ld read, lock %s, clear %s", i + 1,
                               frames.format.c_str(), frames.pool.c_str(), frames.presented, frames.read,
                               Hex(frames.lockHr).c_str(), Hex(frames.clearHr).c_str())});
    // Leaves out the -1 of an unreadable line, which would otherwise lower the total.
    if (frames.presented > 0) total += frames.presented;
    // Contents are judged only when the counts make sense. If clearing failed, the rule for
    // buffers written once is applied even to a renderer that rewrites them.
    if (counted) findings.push_back(JudgeFrameContent(frames, rewrites && !Failed(frames.clearHr)));
  }
  // Two empty counts would agree, so at least one frame is demanded too.
  findings.push_back({total == presented && presented > 0,
                      Format("the frames lines count %ld frames, the player %ld", total, presented)});
  return findings;
}

// Returns the number of rows judged differently from their `sound` value, so 0 means success. Rows
// meant to be faulty matter as much as the others: they show that a check can still fail.
int PlatformAnswersSelfTest() {
  int wrong = 0;
  const auto expect = [&](bool held, bool sound, const char* name) {
    if (held == sound) return;
    std::printf("self-test %s: judged %s\n", name, held ? "sound" : "faulty");
    ++wrong;
  };
  // The numbers are flags, count asked, count made and result. A refusal therefore has 0 made and
  // a failure code.
  const SurfaceRequest textureMade{0xC, 1, 1, 0}, textureRefused{0xC, 1, 0, 0x80004005ul}, offscreenMade{0x8, 1, 1, 0},
      offscreenRefused{0x8, 1, 0, 0x8876086Cul}, allocated{0x8, 1, 1, 0};
  const PlatformAnswers copyOnly{true, "YUY2", "X8R8G8B8", false, true, true, false};
  const PlatformAnswers both{true, "YUY2", "X8R8G8B8", true, true, true, false};
  const PlatformAnswers none{true, "R8G8B8", "X8R8G8B8", false, false, false, false};
  const PlatformAnswers yv12Texture{true, "YV12", "X8R8G8B8", true, true, false, false};

  const std::string rgb24 = "R8G8B8";
  // The allocation ends with the same code as the second helper call, 0x8876086C, which
  // DeviceWayTaken demands when everything was refused.
  const AllocationGroup refused{none, {}, {textureRefused, offscreenRefused}, {0x8, 1, 0, 0x8876086Cul}, true};
  const AllocationGroup yv12{yv12Texture, {}, {textureMade}, {0x8, 1, 1, 0}, true};
  const AllocationGroup yuy2Copy{copyOnly, {}, {textureRefused, offscreenMade}, allocated, true};
  // The helper claims a texture although the platform's answers say none can be made, and that
  // contradiction alone must fail the row.
  const AllocationGroup yuy2TextureWrongly{copyOnly, {}, {textureMade}, {0x8, 1, 1, 0}, true};
  // A device with all the library's conversion needs (wined3d's answers): its YUV
  // frames in system memory, asked for once; where the helper refuses that, the
  // device's way after it.
  const std::string capable = "device caps2=0x60020000 dynamic_textures=1 texture_caps=0x0001EC85 pow2=0 "
                              "pixel_shader=3.0 l8_dynamic=0x00000000 l8_filter=0x00000000 "
                              "l8_dynamic_filter=0x00000000";
  const PlatformAnswers yv12Converts{true, "YV12", "X8R8G8B8", false, true, true, false, capable};
  // These requests also name a size, the pool asked for and the pool used. The size is needed:
  // without it LibraryConverts would say no and the rows would test the device's way.
  const SurfaceRequest systemMemoryMade{0x8, 1, 1, 0, "640x360", "systemmem", "systemmem"},
      systemRefusedCall{0x8, 1, 0, 0x80070057ul, "640x360", "systemmem", "-"},
      systemMadeInDefault{0x8, 1, 1, 0, "640x360", "systemmem", "default"},
      textureTried{0xC, 1, 0, 0x80004005ul, "640x360", "default", "-"},
      offscreenInDefault{0x8, 1, 1, 0, "640x360", "default", "default"};
  const AllocationGroup converted{yv12Converts, {}, {systemMemoryMade}, allocated, true};
  // Three calls: system memory refused, textures refused, offscreen surfaces made. With the first
  // one erased, the other two form the ordinary copy path.
  const AllocationGroup convertedRefused{yv12Converts, {}, {systemRefusedCall, textureTried, offscreenInDefault},
                                         allocated, true};
  // The same two calls as the copy path, but without the system memory request that this device
  // calls for, so the row must be judged faulty.
  const AllocationGroup convertedNotAsked{yv12Converts, {}, {textureTried, offscreenInDefault}, allocated, true};
  const AllocationGroup convertedElsewhere{yv12Converts, {}, {systemMadeInDefault}, allocated, true};
  const struct {
    const char* name;
    std::vector<AllocationGroup> groups;
    std::string stream;
    bool sound;
  } allocationRows[] = {
      {"refused where it cannot be made, then another format", {refused, yv12}, rgb24, true},
      {"refused, and nothing after", {refused}, rgb24, false},
      {"offscreen surfaces and the copy", {yuy2Copy}, "YUY2", true},
      {"a texture where none can be made", {yuy2TextureWrongly}, "YUY2", false},
      {"the stream's format never asked for", {yv12}, rgb24, false},
      {"YV12 in system memory for the library's conversion", {converted}, "YV12", true},
      {"system memory refused, then the copy path", {convertedRefused}, "YV12", true},
      {"the copy path where the library converts", {convertedNotAsked}, "YV12", false},
      {"system memory asked for, the surfaces made in the default pool", {convertedElsewhere}, "YV12", false},
  };
  // A row is held sound only if all of its findings are ok. Notes are among the findings, so they
  // must count as ok too.
  for (const auto& row : allocationRows) {
    bool held = true;
    for (const Finding& finding : CheckRendererAllocations(row.groups, row.stream)) held = held && finding.ok;
    expect(held, row.sound, row.name);
  }

  // Runs with surfaces asked for in a pool, as the player prints them (measured:
  // wined3d's device line, the system's renderer's YV12 in system memory).
  const std::string device =
      "device caps2=0x60020000 dynamic_textures=1 texture_caps=0x0001EC85 pow2=0 pixel_shader=3.0 "
      "l8_dynamic=0x00000000 l8_filter=0x00000000 l8_dynamic_filter=0x00000000\n";
  const std::string systemMade =
      "surface_pool format=YV12 flags=0x8 pool_asked=systemmem hr=0x00000000 made=1 pool=systemmem size=640x360 "
      "clear_hr=0x00000000\n";
  const std::string systemRefused =
      "surface_pool format=YV12 flags=0x8 pool_asked=systemmem hr=0x80070057 made=0 pool=- size=- clear_hr=-\n";
  const std::string defaultMade =
      "surface_pool format=YV12 flags=0x8 pool_asked=default hr=0x00000000 made=1 pool=default size=640x360 "
      "clear_hr=0x00000000\n";
  // The lock and clear results are fixed to success, so every frame presented has to be read. In
  // 30, 30, 29, 1 one frame of the default pool is zero, which fails when each frame is rewritten.
  const auto frames = [](const char* pool, int presented, int read, int pattern, int zero) {
    return Format("surface_frames format=YV12 pool=%s presented=%d read=%d lock_hr=0x00000000 clear_hr=0x00000000 "
                  "pattern=%d zero=%d worst=1\n",
                  pool, presented, read, pattern, zero);
  };
  const struct {
    const char* name;
    std::string lines, asked;
    bool rewrites;
    long presented;
    bool sound;
  } poolRows[] = {
      {"system memory made, every frame written", device + systemMade + frames("systemmem", 30, 30, 30, 0),
       "systemmem", true, 30, true},
      {"system memory made, no frame written (the platform's answer)",
       device + systemMade + frames("systemmem", 30, 30, 0, 30), "systemmem", true, 30, true},
      {"system memory refused, the default pool after it", device + systemRefused + defaultMade +
       frames("default", 30, 30, 30, 0), "systemmem", true, 30, true},
      {"system memory refused and nothing after", device + systemRefused, "systemmem", true, 30, false},
      {"the default pool's frames do not hold the pattern", device + defaultMade + frames("default", 30, 30, 29, 1),
       "default", true, 30, false},
      {"a buffer written once, read again after it was cleared", device + defaultMade + frames("default", 6, 6, 1, 5),
       "default", false, 6, true},
      {"a buffer written once, a frame neither the pattern nor zero",
       device + defaultMade + frames("default", 6, 6, 1, 4), "default", false, 6, false},
      {"frames presented but not read", device + defaultMade + frames("default", 30, 29, 29, 0), "default", true, 30,
       false},
      {"the frames lines count fewer frames than the player", device + systemMade + frames("systemmem", 20, 20, 20, 0),
       "systemmem", true, 30, false},
      {"no frames line", device + systemMade, "systemmem", true, 30, false},
      {"another pool asked for first", device + defaultMade + frames("default", 30, 30, 30, 0), "systemmem", true, 30,
       false},
      {"no device line", systemMade + frames("systemmem", 30, 30, 30, 0), "systemmem", true, 30, false},
      {"a device line without its L8 answers", "device caps2=0x60020000 dynamic_textures=1 pow2=0 pixel_shader=3.0\n" +
       systemMade + frames("systemmem", 30, 30, 30, 0), "systemmem", true, 30, false},
  };
  for (const auto& row : poolRows) {
    // The rows go through ReadPoolAnswers as text, so the reading of the lines is tested along
    // with the judgement.
    std::istringstream in(row.lines);
    bool held = true;
    for (const Finding& finding : CheckPoolAnswers(ReadPoolAnswers(in), row.asked, row.rewrites, row.presented)) {
      held = held && finding.ok;
    }
    expect(held, row.sound, row.name);
  }
  return wrong;
}

}  // namespace e2e
