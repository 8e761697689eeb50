/*
 * Turns the text of a Direct3D 9 call trace into a list of presented frames. ReadD3d9Trace takes
 * the stream line by line, drops the stretches between the probe's log lines, splits the others
 * and hands them to a TraceReader. The reader learns from earlier lines which chains exist, which
 * surfaces are their back buffers and whether a pixel shader is set, and labels the copies, draws
 * and Presents that follow with it, so the lines must come in the order of the calls. Copies and
 * draws collect in one current frame until a Present closes it.
 */
#include "d3d9_trace.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "text.h"

namespace e2e {
namespace {

constexpr const char* kMarker = ":trace:d3d9:";

// One trace line: the thread that wrote it, the function and its arguments.
struct TraceLine {
  std::string thread, function, arguments;
};

// False for a line without the marker, such as the player's own log.
// "011c:trace:d3d9:d3d9_device_Present iface D" splits into thread "011c", function
// "d3d9_device_Present" and arguments "iface D"; with no space after the function name the
// arguments are empty. The thread stays text, since it serves as a key.
bool SplitLine(const std::string& line, TraceLine& out) {
  const auto marker = line.find(kMarker);
  if (marker == std::string::npos) return false;
  const auto start = marker + std::char_traits<char>::length(kMarker);
  const auto space = line.find(' ', start);
  out.thread = line.substr(0, marker);
  out.function = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
  out.arguments = space == std::string::npos ? std::string() : line.substr(space + 1);
  return true;
}

// The value after "KEY " in "KEY VALUE, KEY VALUE." (a rectangle's commas have no
// space after them); empty when the key is missing.
std::string Field(const std::string& arguments, const std::string& key) {
  std::size_t at = 0;
  for (;;) {
    at = arguments.find(key + " ", at);
    if (at == std::string::npos) return {};
    // A hit counts at the start or after a space, so a search for "surface" passes over the one
    // inside "src_surface" and goes on behind it.
    if (at == 0 || arguments[at - 1] == ' ') break;
    at += key.size();
  }
  const auto start = at + key.size() + 1;
  auto end = arguments.find(", ", start);
  if (end == std::string::npos) end = arguments.size();
  // The last value has no comma after it and brings along the line's full stop and perhaps a
  // carriage return, which are stripped. In "iface D, shader P." the key "shader" stands at 9, its
  // value starts at 16 and "P." becomes "P".
  std::string value = arguments.substr(start, end - start);
  while (!value.empty() && (value.back() == '.' || value.back() == '\r')) value.pop_back();
  return value;
}

TraceRect ParseRect(const std::string& text) {
  TraceRect rect;
  int left = 0, top = 0, right = 0, bottom = 0;
  // Unless four numbers are read the rectangle keeps its default, null. "(null)" and the empty
  // text of a missing field thus give the same result.
  if (std::sscanf(text.c_str(), "(%d,%d)-(%d,%d)", &left, &top, &right, &bottom) == 4) {
    rect = MakeTraceRect(left, top, right, bottom);
  }
  return rect;
}

// A pointer as the trace prints it: all zeros is null.
bool IsNullPointer(const std::string& text) { return text.find_first_not_of("0x") == std::string::npos; }

bool IsDraw(const std::string& function) {
  return function == "d3d9_device_DrawPrimitive" || function == "d3d9_device_DrawPrimitiveUP" ||
         function == "d3d9_device_DrawIndexedPrimitive" || function == "d3d9_device_DrawIndexedPrimitiveUP";
}

// What the trace has shown so far about the swap chains, the back buffers and the
// pixel shaders, and the frame being gathered.
class TraceReader {
 public:
  // A request left by an earlier line is settled before the function names are looked at, so a
  // GetBackBuffer line can close an old request and open its own.
  void Read(const TraceLine& line) {
    // The back buffer that a GetBackBuffer hands out is the surface its very next
    // line on the same thread adds a reference to.
    const auto asked = backBufferAsked_.find(line.thread);
    if (asked != backBufferAsked_.end()) {
      // Assignment replaces an older entry, so a surface address used again belongs to the chain
      // that handed it out last.
      if (line.function == "d3d9_surface_AddRef") backBufferChain_[Field(line.arguments, "iface")] = asked->second;
      // Dropped whatever the line was: a request not followed at once by an AddRef on its thread
      // must not claim a later, unrelated one.
      backBufferAsked_.erase(asked);
    }
    const std::string& f = line.function;
    // The next chain made on the thread after CreateAdditionalSwapChain is the
    // additional one; a device made or reset there makes its implicit one.
    if (f == "d3d9_device_CreateAdditionalSwapChain") {
      makingAdditional_.insert(line.thread);
    } else if (f == "d3d9_CreateDevice" || f == "d3d9_device_Reset" || f == "d3d9_device_ResetEx") {
      // Clears a mark left by a CreateAdditionalSwapChain that no new chain followed; otherwise
      // the device's implicit chain would be filed as additional.
      makingAdditional_.erase(line.thread);
    }
    if (f == "d3d9_swapchain_create") {
      const auto created = line.arguments.find("Created swapchain ");
      if (created != std::string::npos) {
        // 18 is the length of "Created swapchain ". The set is then chosen by erase, which returns
        // 1 if the thread was marked and removes the mark in the same step, so one
        // CreateAdditionalSwapChain accounts for one chain.
        std::string chain = line.arguments.substr(created + 18);
        while (!chain.empty() && (chain.back() == '.' || chain.back() == '\r')) chain.pop_back();
        (makingAdditional_.erase(line.thread) != 0 ? additional_ : implicit_).insert(chain);
      }
    } else if (f == "d3d9_swapchain_GetBackBuffer") {
      backBufferAsked_[line.thread] = Field(line.arguments, "iface");
    } else if (f == "d3d9_device_SetPixelShader") {
      // Kept per device and not reset at a Present, since a shader stays set from frame to frame
      // until it is changed. A missing shader field counts as null.
      shaderSet_[Field(line.arguments, "iface")] = !IsNullPointer(Field(line.arguments, "shader"));
    } else if (f == "d3d9_device_StretchRect") {
      TracedCopy copy;
      copy.source = ParseRect(Field(line.arguments, "src_rect"));
      copy.destination = ParseRect(Field(line.arguments, "dst_rect"));
      // A destination surface not known as a back buffer leaves the copy at kNone with an empty
      // chain. If the surface is known but its chain was not seen being made, the kind is
      // kUnknown.
      const auto chain = backBufferChain_.find(Field(line.arguments, "dst_surface"));
      if (chain != backBufferChain_.end()) {
        copy.chain = chain->second;
        copy.into = KindOf(copy.chain);
      }
      current_.copies.push_back(copy);
    } else if (IsDraw(f)) {
      ++current_.draws;
      if (shaderSet_[Field(line.arguments, "iface")]) ++current_.shaderDraws;
    } else if (f == "d3d9_device_Present" || f == "d3d9_device_PresentEx" || f == "d3d9_swapchain_Present") {
      current_.throughChain = f == "d3d9_swapchain_Present";
      // The device's own Present names no chain, so the frame keeps its defaults: presentedBy
      // kImplicit and an empty chain.
      if (current_.throughChain) {
        current_.chain = Field(line.arguments, "iface");
        current_.presentedBy = KindOf(current_.chain);
      }
      current_.source = ParseRect(Field(line.arguments, "src_rect"));
      current_.destination = ParseRect(Field(line.arguments, "dst_rect"));
      // The Present closes the frame. Calls after it count towards the next one, and those after
      // the last Present are left out of the result.
      frames_.push_back(current_);
      current_ = TracedFrame{};
    }
  }

  std::vector<TracedFrame>& Frames() { return frames_; }

 private:
  // Answers from the lines read so far, so a chain's creation has to come before the copy or
  // Present that names it.
  SwapChainKind KindOf(const std::string& chain) const {
    if (additional_.count(chain) != 0) return SwapChainKind::kAdditional;
    if (implicit_.count(chain) != 0) return SwapChainKind::kImplicit;
    return SwapChainKind::kUnknown;
  }

  std::set<std::string> implicit_, additional_;
  std::set<std::string> makingAdditional_;               // threads inside CreateAdditionalSwapChain
  std::map<std::string, std::string> backBufferAsked_;   // thread -> the chain it asked
  std::map<std::string, std::string> backBufferChain_;   // surface -> the chain it is the back buffer of
  std::map<std::string, bool> shaderSet_;                // device -> a pixel shader set
  // One frame for the whole trace: calls from different threads and devices go into the same one.
  TracedFrame current_;
  std::vector<TracedFrame> frames_;
};

}  // namespace

TraceRect MakeTraceRect(int left, int top, int right, int bottom) {
  TraceRect rect;
  // Cleared even for zero coordinates: (0,0)-(0,0) is a rectangle and differs from "(null)".
  rect.null = false;
  rect.left = left, rect.top = top, rect.right = right, rect.bottom = bottom;
  return rect;
}

std::string RectText(const TraceRect& rect) {
  if (rect.null) return "(null)";
  return Format("(%d,%d)-(%d,%d)", rect.left, rect.top, rect.right, rect.bottom);
}

bool ReadD3d9Trace(std::istream& in, std::vector<TracedFrame>& frames, std::string& error) {
  TraceReader reader;
  std::string text;
  bool probing = false;  // the player's probe of the platform, on the presenter's device: no frame's
  while (std::getline(in, text)) {
    // Between the two marks the lines of every thread are dropped before they are split. What the
    // probe does to shaders or back buffers therefore leaves the reader's state as it was.
    if (text.find("] probe: begin") != std::string::npos) probing = true;
    if (text.find("] probe: end") != std::string::npos) probing = false;
    TraceLine line;
    if (!probing && SplitLine(text, line)) reader.Read(line);
  }
  // Replaces what the caller's list held, also on failure, where it becomes empty; `error` is
  // written on failure alone.
  frames = reader.Frames();
  if (frames.empty()) error = "no Present in the Direct3D 9 call trace";
  return !frames.empty();
}

int D3d9TraceSelfTest() {
  // Lines as Wine 8.0 writes them: a device made with its implicit chain, an
  // additional chain and its back buffer, a frame copied onto the device's back
  // buffer, one copied into the chain's and presented on it with rectangles, one
  // converted into a texture and drawn through a pixel shader, and a probe between.
  const char* const trace =
      "0100:trace:d3d9:d3d9_CreateDevice iface 000000000034B100, adapter 0, device_type 0x1, flags 0x24.\n"
      "0100:trace:d3d9:d3d9_swapchain_create Created swapchain 00000000003AF930.\n"
      "0100:trace:d3d9:d3d9_CreateDevice Created device 0000000000342ED0.\n"
      "0100:trace:d3d9:d3d9_device_GetBackBuffer iface 0000000000342ED0, swapchain 0, backbuffer_idx 0, "
      "backbuffer_type 0, backbuffer 000000000021E528.\n"
      "0100:trace:d3d9:d3d9_swapchain_GetBackBuffer iface 00000000003AF930, backbuffer_idx 0, backbuffer_type 0, "
      "backbuffer 000000000021E528.\n"
      "0100:trace:d3d9:d3d9_surface_AddRef iface 00000000003B06A0.\n"
      "0100:trace:d3d9:d3d9_device_CreateAdditionalSwapChain iface 0000000000342ED0, present_parameters "
      "000000000021FC30, swapchain 000000000021FC28.\n"
      "0100:trace:d3d9:d3d9_swapchain_QueryInterface iface 00000000003AFDD0, riid {580ca87e}, out 000000000021F208.\n"
      "0100:trace:d3d9:device_parent_texture_sub_resource_created Created surface 00000000003B0B70.\n"
      "0100:trace:d3d9:d3d9_device_AddRef 0000000000342ED0 increasing refcount to 5.\n"
      "0100:trace:d3d9:d3d9_swapchain_create Created swapchain 00000000003AFDD0.\n"
      "0100:trace:d3d9:d3d9_swapchain_GetBackBuffer iface 00000000003AFDD0, backbuffer_idx 0, backbuffer_type 0, "
      "backbuffer 000000000021FC20.\n"
      "0100:trace:d3d9:d3d9_surface_AddRef iface 00000000003B0B70.\n"
      "011c:trace:d3d9:d3d9_device_StretchRect iface 0000000000342ED0, src_surface 00000000003B68A0, src_rect "
      "(0,0)-(640,480), dst_surface 00000000003B06A0, dst_rect (0,0)-(800,600), filter 0x2.\n"
      "011c:trace:d3d9:d3d9_device_Present iface 0000000000342ED0, src_rect (null), dst_rect (null), "
      "dst_window_override 0000000000000000, dirty_region 0000000000000000.\n"
      "[vexturn-play 37990] probe: begin\n"
      "0100:trace:d3d9:d3d9_device_StretchRect iface 0000000000342ED0, src_surface 0000000000400000, src_rect "
      "(null), dst_surface 0000000000400100, dst_rect (null), filter 0.\n"
      "0100:trace:d3d9:d3d9_device_Present iface 0000000000342ED0, src_rect (null), dst_rect (null), "
      "dst_window_override 0000000000000000, dirty_region 0000000000000000.\n"
      "[vexturn-play 37990] probe: end\n"
      "011c:trace:d3d9:d3d9_device_StretchRect iface 0000000000342ED0, src_surface 00000000003B68A0, src_rect "
      "(0,0)-(640,480), dst_surface 00000000003B0B70, dst_rect (null), filter 0.\n"
      "011c:trace:d3d9:d3d9_swapchain_Present iface 00000000003AFDD0, src_rect (0,60)-(640,420), dst_rect "
      "(0,0)-(800,450), dst_window_override 0000000000000000, dirty_region 0000000000000000, flags 0.\n"
      "011c:trace:d3d9:d3d9_device_SetPixelShader iface 0000000000342ED0, shader 00000000004A0000.\n"
      "011c:trace:d3d9:d3d9_device_StretchRect iface 0000000000342ED0, src_surface 00000000003B68A0, src_rect "
      "(null), dst_surface 00000000003C0000, dst_rect (null), filter 0.\n"
      "011c:trace:d3d9:d3d9_device_DrawPrimitive iface 0000000000342ED0, primitive_type 0x5, start_vertex 0, "
      "primitive_count 2.\n"
      "011c:trace:d3d9:d3d9_device_SetPixelShader iface 0000000000342ED0, shader 0000000000000000.\n"
      "011c:trace:d3d9:d3d9_device_DrawPrimitive iface 0000000000342ED0, primitive_type 0x5, start_vertex 0, "
      "primitive_count 2.\n"
      "011c:trace:d3d9:d3d9_swapchain_Present iface 00000000003AF930, src_rect (null), dst_rect (null), "
      "dst_window_override 0000000000000000, dirty_region 0000000000000000, flags 0.\n"
      "011c:trace:d3d9:d3d9_swapchain_Present iface 0000000000777777, src_rect (null), dst_rect (null), "
      "dst_window_override 0000000000000000, dirty_region 0000000000000000, flags 0.\n";
  std::istringstream in(trace);
  std::vector<TracedFrame> frames;
  std::string error;
  int failures = 0;
  const auto expect = [&](bool ok, const char* what) {
    if (ok) return;
    std::printf("self-test of the d3d9 trace: %s\n", what);
    ++failures;
  };
  expect(ReadD3d9Trace(in, frames, error), "a trace with Presents is read");
  expect(frames.size() == 4, "four frames, the probe's Present not among them");
  // The references below index frames 0 to 3, so the test stops here on another count.
  if (frames.size() != 4) return failures + 1;
  const TracedFrame &copied = frames[0], &chained = frames[1], &drawn = frames[2], &unknown = frames[3];
  // The copy is known as the implicit chain's because surface 3B06A0 was referenced right after
  // chain 3AF930 was asked for its back buffer. The d3d9_device_GetBackBuffer line before that
  // opens no request.
  expect(copied.copies.size() == 1 && copied.copies[0].into == SwapChainKind::kImplicit && copied.draws == 0 &&
             !copied.throughChain && copied.source.null && copied.destination.null,
         "the first frame copied onto the implicit chain's back buffer and presented by the device");
  expect(copied.copies.size() == 1 && copied.copies[0].source == MakeTraceRect(0, 0, 640, 480) &&
             copied.copies[0].destination == MakeTraceRect(0, 0, 800, 600),
         "the first frame's copy from (0,0)-(640,480) to (0,0)-(800,600)");
  // Three other lines stand between CreateAdditionalSwapChain and the chain's creation, so the
  // thread's mark has to outlast them.
  expect(chained.copies.size() == 1 && chained.copies[0].into == SwapChainKind::kAdditional &&
             chained.copies[0].chain == "00000000003AFDD0" && chained.copies[0].destination.null,
         "the second frame copied into the additional chain's back buffer");
  expect(chained.throughChain && chained.presentedBy == SwapChainKind::kAdditional &&
             chained.chain == "00000000003AFDD0" && chained.source == MakeTraceRect(0, 60, 640, 420) &&
             chained.destination == MakeTraceRect(0, 0, 800, 450),
         "the second frame presented on the additional chain, (0,60)-(640,420) to (0,0)-(800,450)");
  // The second draw comes after the shader was set to null, so two draws count and one of them is
  // shaded.
  expect(drawn.copies.size() == 1 && drawn.copies[0].into == SwapChainKind::kNone && drawn.draws == 2 &&
             drawn.shaderDraws == 1,
         "the third frame converted into a texture, drawn twice, once through a pixel shader");
  expect(drawn.throughChain && drawn.presentedBy == SwapChainKind::kImplicit,
         "the third frame presented on the implicit chain through the chain's own Present");
  expect(unknown.presentedBy == SwapChainKind::kUnknown, "a chain never seen made is unknown");
  std::istringstream empty("0100:trace:d3d9:d3d9_device_StretchRect iface 0, src_rect (null).\n");
  expect(!ReadD3d9Trace(empty, frames, error), "a trace without a Present is refused");
  return failures;
}

}  // namespace e2e
