/*
 * Writes a clip of RGBA frames to an H.264 MP4 or a looping GIF through FFmpeg. open picks the
 * format from the extension, checks size and rate, opens an encoder, allocates the frame, the
 * scaler (MP4) and the muxer, and writes the header to a side file named path + ".partial". Each
 * add_frame converts one frame and encodes it: MP4 frames are padded to even size and converted to
 * YUV 4:2:0, GIF frames are quantised to a 256-colour palette. finish drains the encoder, writes
 * the trailer and renames the side file onto the chosen name. All FFmpeg objects live in State,
 * and any failure calls abandon, which frees them and deletes the side file.
 */
#include "render/VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "model/Log.h"
#include "model/OutputFile.h"

namespace agim {
namespace {

// FFmpeg's message for an error code.
std::string av_error_text(int code) {
  // The zeroed buffer keeps the text terminated even when av_strerror writes nothing.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg's own diagnostics: errors go to the library's console, the chatter is dropped.
void forward_av_log(void* object, int level, const char* format, va_list args) {
  // Smaller FFmpeg levels are more severe, so warnings, information and debug output are all
  // dropped.
  if (level > AV_LOG_ERROR) return;
  char line[1024];
  int prefix = 1;
  // prefix = 1 asks for the context prefix; the line is cut at 1023 characters.
  av_log_format_line2(object, level, format, args, line, sizeof line, &prefix);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) Log_Line(LogLevel::Error, "ffmpeg: " + text);
}

void install_av_log_once() {
  static std::once_flag once;
  // The callback is process-wide, and call_once installs it exactly once even if writers open at
  // the same time.
  std::call_once(once, [] { av_log_set_callback(forward_av_log); });
}

std::string lower_extension(const std::string& path) {
  // Only the last extension, dot included: "clip.GIF.mp4" gives ".mp4".
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A palette of at most 256 colours for one RGBA frame by median cut over a 5-bit-per-channel
// histogram, and the index image that maps every pixel to its nearest palette colour.
// All tables are sized once; quantize() only refills them.
class FramePalette {
 public:
  // 5 bits each of red, green and blue: 2^15 = 32768 bins.
  static constexpr int kBins = 1 << 15;

  // Reserving every bin up front means push_back in quantize never reallocates.
  FramePalette() : count_(kBins, 0), sum_(kBins * 3, 0), lut_(kBins, 0) { occupied_.reserve(kBins); }

  // Fills `palette` (256 entries of 0xAARRGGBB, opaque) and `indices` (row stride
  // `index_stride`) for the width x height RGBA image `rgba` with row stride `rgba_stride`.
  void quantize(const std::uint8_t* rgba, std::ptrdiff_t rgba_stride, int width, int height,
                std::uint32_t* palette, std::uint8_t* indices, std::ptrdiff_t index_stride) {
    // Only the bins the previous frame touched are cleared, instead of all 32768.
    for (std::uint16_t b : occupied_) {
      count_[b] = 0;
      sum_[3 * b] = sum_[3 * b + 1] = sum_[3 * b + 2] = 0;
    }
    occupied_.clear();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* p = rgba + y * rgba_stride;
      for (int x = 0; x < width; ++x, p += 4) {
        const int b = bin(p);
        // A bin enters occupied_ with its first pixel, so every bin listed there has a count of at
        // least 1; alpha is ignored.
        if (count_[b]++ == 0) occupied_.push_back(static_cast<std::uint16_t>(b));
        sum_[3 * b] += p[0];
        sum_[3 * b + 1] += p[1];
        sum_[3 * b + 2] += p[2];
      }
    }
    split_boxes();
    int colours = 0;
    for (const Box& box : boxes_) {
      // Each box holds at least one occupied bin, so n > 0 in the rounding divisions below.
      std::uint64_t n = 0, r = 0, g = 0, bl = 0;
      for (int i = box.begin; i < box.end; ++i) {
        const int b = occupied_[static_cast<std::size_t>(i)];
        n += count_[b];
        r += sum_[3 * b];
        g += sum_[3 * b + 1];
        bl += sum_[3 * b + 2];
      }
      // Adding n/2 rounds to nearest: s = 1001, n = 2 gives 501.
      const auto mean = [n](std::uint64_t s) { return static_cast<int>((s + n / 2) / n); };
      colour_[static_cast<std::size_t>(colours)] = {mean(r), mean(g), mean(bl)};
      palette[colours] = 0xFF000000u | (static_cast<std::uint32_t>(mean(r)) << 16) |
                         (static_cast<std::uint32_t>(mean(g)) << 8) | static_cast<std::uint32_t>(mean(bl));
      ++colours;
    }
    // Unused entries are opaque black; no pixel maps to them.
    for (int i = colours; i < 256; ++i) palette[i] = 0xFF000000u;
    // Every occupied bin maps to the palette colour nearest to the mean of its pixels.
    for (std::uint16_t b : occupied_) {
      const std::uint64_t n = count_[b];
      // Each bin is matched by the mean of its own pixels, not its centre. Ties go to the lower
      // palette index, since only a strictly smaller distance wins.
      const int r = static_cast<int>((sum_[3 * b] + n / 2) / n);
      const int g = static_cast<int>((sum_[3 * b + 1] + n / 2) / n);
      const int bl = static_cast<int>((sum_[3 * b + 2] + n / 2) / n);
      int best = 0, best_d = 1 << 30;
      for (int c = 0; c < colours; ++c) {
        const auto& k = colour_[static_cast<std::size_t>(c)];
        const int d = (r - k[0]) * (r - k[0]) + (g - k[1]) * (g - k[1]) + (bl - k[2]) * (bl - k[2]);
        if (d < best_d) best_d = d, best = c;
      }
      lut_[b] = static_cast<std::uint8_t>(best);
    }
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* p = rgba + y * rgba_stride;
      std::uint8_t* out = indices + y * index_stride;
      for (int x = 0; x < width; ++x, p += 4) out[x] = lut_[bin(p)];
    }
  }

 private:
  // A run of occupied bins [begin, end) and how worth splitting it is.
  struct Box {
    int begin = 0;
    int end = 0;
    int axis = 0;        // channel with the widest spread
    double score = 0.0;  // pixel-weighted variance along that channel
  };

  // Top five bits of each channel packed as r<<10 | g<<5 | b: (255, 128, 7) gives 31·1024 + 16·32
  // + 0 = 32256.
  static int bin(const std::uint8_t* p) { return ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3); }
  // Axis 0 is red (shift 10), 1 green (shift 5), 2 blue (shift 0).
  static int channel(int b, int axis) { return (b >> (10 - 5 * axis)) & 31; }

  // s2 − s²/n is the pixel-weighted sum of squared deviations, n times the variance, so boxes with
  // more pixels score higher. A box of one bin keeps axis 0 and score 0.
  Box make_box(int begin, int end) const {
    Box box{begin, end, 0, 0.0};
    if (end - begin < 2) return box;
    double best = -1.0;
    for (int axis = 0; axis < 3; ++axis) {
      double n = 0.0, s = 0.0, s2 = 0.0;
      for (int i = begin; i < end; ++i) {
        const int b = occupied_[static_cast<std::size_t>(i)];
        const double c = channel(b, axis), w = count_[b];
        n += w;
        s += w * c;
        s2 += w * c * c;
      }
      const double variance = s2 - s * s / n;
      if (variance > best) best = variance, box.axis = axis;
    }
    box.score = best;
    return box;
  }

  void split_boxes() {
    boxes_.clear();
    boxes_.push_back(make_box(0, static_cast<int>(occupied_.size())));
    // Greedily splits the highest-scoring box of two or more bins until there are 256 boxes or
    // every box holds one bin.
    while (boxes_.size() < 256) {
      std::size_t pick = boxes_.size();
      for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].end - boxes_[i].begin > 1 &&
            (pick == boxes_.size() || boxes_[i].score > boxes_[pick].score))
          pick = i;
      if (pick == boxes_.size()) break;  // every box holds one bin
      const Box box = boxes_[pick];
      const int axis = box.axis;
      auto first = occupied_.begin() + box.begin, last = occupied_.begin() + box.end;
      // Ties on the axis channel are ordered by bin number, so the order and the palette are the
      // same for the same frame.
      std::sort(first, last, [axis](std::uint16_t a, std::uint16_t b) {
        const int ca = channel(a, axis), cb = channel(b, axis);
        return ca != cb ? ca < cb : a < b;
      });
      std::uint64_t total = 0;
      for (int i = box.begin; i < box.end; ++i) total += count_[occupied_[static_cast<std::size_t>(i)]];
      std::uint64_t running = 0;
      // The cut falls where the running pixel count first reaches half the total. Counts 5, 1, 1,
      // 3 (total 10) cut after the first bin. The loop stops one short of the end, so both halves
      // keep at least one bin.
      int cut = box.begin + 1;
      for (int i = box.begin; i < box.end - 1; ++i) {
        running += count_[occupied_[static_cast<std::size_t>(i)]];
        cut = i + 1;
        if (2 * running >= total) break;
      }
      boxes_[pick] = make_box(box.begin, cut);
      boxes_.push_back(make_box(cut, box.end));
    }
  }

  std::vector<std::uint32_t> count_;     // pixels per bin
  std::vector<std::uint64_t> sum_;       // r, g, b sums per bin
  std::vector<std::uint8_t> lut_;        // bin -> palette index
  std::vector<std::uint16_t> occupied_;  // bins with pixels, regrouped by the boxes
  std::vector<Box> boxes_;
  std::array<std::array<int, 3>, 256> colour_{};
};

}  // namespace

// Case-insensitive. For an unknown extension *format is left untouched and the result is false.
bool video_format_for_path(const std::string& path, VideoFormat* format) {
  const std::string ext = lower_extension(path);
  if (ext == ".mp4" || ext == ".m4v" || ext == ".mov") {
    *format = VideoFormat::kMp4;
    return true;
  }
  if (ext == ".gif") {
    *format = VideoFormat::kGif;
    return true;
  }
  return false;
}

struct VideoWriter::State {
  std::string path;          // the chosen file name
  std::string temp_path;     // where the clip is written until finish() renames it
  // −1 when no side file is listed.
  int unfinished_slot = -1;  // temp_path's place in the list a signal handler removes
  VideoFormat format = VideoFormat::kMp4;
  int width = 0, height = 0;              // frame size given to add_frame
  int coded_width = 0, coded_height = 0;  // encoded size
  int frames = 0;
  bool open = false;
  bool header_written = false;  // the muxer holds state that only its trailer releases
  AVFormatContext* muxer = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::vector<std::uint8_t> padded;  // odd-size frames grown to the coded size
  FramePalette palette;

  ~State() { release(); }

  // Frees every FFmpeg object and closes the file (which stays on disk).
  void release() {
    if (muxer) {
      // Some muxers (GIF) keep a packet back until the trailer: let it go even for a clip that
      // is abandoned, whose file is removed anyway.
      if (header_written) av_write_trailer(muxer);
      header_written = false;
      // avio_closep also sets pb to null; finish closes pb early, and this close is then skipped.
      if (muxer->pb) avio_closep(&muxer->pb);
      avformat_free_context(muxer);
      muxer = nullptr;
    }
    // These free functions take null pointers, so release can run on a half-built or already
    // released state.
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    scaler = nullptr;
    stream = nullptr;
    open = false;
  }

  // Frees everything and deletes the unfinished file.
  void abandon() {
    // Releasing first closes the file before it is removed.
    release();
    if (!temp_path.empty()) {
      std::error_code ec;
      std::filesystem::remove(temp_path, ec);
      temp_path.clear();
    }
    Unlist_Unfinished_File(unfinished_slot);
    unfinished_slot = -1;
  }

  // Sends `input` (nullptr drains) and writes every packet the encoder hands back.
  int encode(const AVFrame* input) {
    // Returns 0 once the encoder wants more input (EAGAIN) or is fully drained (EOF), and a
    // negative FFmpeg error otherwise.
    int ret = avcodec_send_frame(codec, input);
    if (ret < 0) return ret;
    for (;;) {
      ret = avcodec_receive_packet(codec, packet);
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
      if (ret < 0) return ret;
      // Constant frame rate: every packet lasts one frame.
      if (packet->duration == 0) packet->duration = 1;
      // From the codec's 1/fps to the stream's time base, which the muxer may have replaced when
      // writing the header. Frame 3 at 30 fps becomes 1536 in a 1/15360 base.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ret = av_interleaved_write_frame(muxer, packet);
      if (ret < 0) return ret;
    }
  }
};

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}

// An unfinished clip is deleted.
VideoWriter::~VideoWriter() { cancel(); }

bool VideoWriter::open(const std::string& path, const VideoSettings& settings, std::string* error) {
  // Discards any clip in progress and its side file, so each open starts from a clean State.
  cancel();
  install_av_log_once();
  State& s = *state_;
  auto fail = [&](const std::string& why) {
    s.abandon();
    if (error) *error = path + ": " + why;
    return false;
  };
  if (!video_format_for_path(path, &s.format))
    return fail("unknown video type '" + lower_extension(path) + "' (use .mp4 or .gif)");
  // Both sides must be 1 to 16384 pixels.
  if (settings.width < 1 || settings.height < 1 || settings.width > 16384 || settings.height > 16384)
    return fail("frame size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                " is outside 1..16384");
  const bool gif = s.format == VideoFormat::kGif;
  const int max_fps = gif ? 50 : 240;
  if (settings.fps < 1 || settings.fps > max_fps)
    return fail(
        "frame rate " + std::to_string(settings.fps) + " is outside 1.." + std::to_string(max_fps) +
        (gif ? " (GIF frame delays are hundredths of a second; players slow shorter ones down)" : ""));

  std::error_code ec;
  // An error leaves is_directory false, so a path that does not exist yet passes.
  if (std::filesystem::is_directory(path, ec)) return fail("is a folder, not a video file name");

  s.width = settings.width;
  s.height = settings.height;
  // YUV 4:2:0 halves chroma in both directions and needs even sizes; odd sizes round up, 641 to
  // 642, while 640 stays.
  s.coded_width = gif ? s.width : (s.width + 1) & ~1;
  s.coded_height = gif ? s.height : (s.height + 1) & ~1;
  const AVCodecID codec_id = gif ? AV_CODEC_ID_GIF : AV_CODEC_ID_H264;
  const AVPixelFormat pixel_format = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;

  // The encoder: the one asked for, or libx264, or any H.264 encoder of this build that opens.
  auto configure = [&](const AVCodec* c) -> int {
    // Each candidate gets a fresh context, freeing the one a previous attempt left.
    avcodec_free_context(&s.codec);
    s.codec = avcodec_alloc_context3(c);
    if (!s.codec) return AVERROR(ENOMEM);
    s.codec->width = s.coded_width;
    s.codec->height = s.coded_height;
    // A time base of 1/fps lets a pts simply count frames.
    s.codec->time_base = AVRational{1, settings.fps};
    s.codec->framerate = AVRational{settings.fps, 1};
    s.codec->pix_fmt = pixel_format;
    if (!gif) {
      // Tags limited-range BT.601 colour; a keyframe at least every 10 seconds, 300 frames at 30
      // fps.
      s.codec->color_range = AVCOL_RANGE_MPEG;
      s.codec->colorspace = AVCOL_SPC_SMPTE170M;
      s.codec->color_primaries = AVCOL_PRI_SMPTE170M;
      s.codec->color_trc = AVCOL_TRC_SMPTE170M;
      s.codec->gop_size = 10 * settings.fps;
    }
    s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // both containers keep stream headers up front
    AVDictionary* options = nullptr;
    if (std::strcmp(c->name, "libx264") == 0) {
      av_dict_set(&options, "preset", "fast", 0);
      // Only libx264 gets these options; quality is clamped to CRF's 0 to 51.
      av_dict_set_int(&options, "crf", std::clamp(settings.quality, 0, 51), 0);
    }
    const int ret = avcodec_open2(s.codec, c, &options);
    av_dict_free(&options);
    return ret;
  };
  auto supports_format = [&](const AVCodec* c) {
    // An encoder that lists no pixel formats is accepted and left to avcodec_open2.
    if (!c->pix_fmts) return true;
    for (const AVPixelFormat* f = c->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == pixel_format) return true;
    return false;
  };
  const AVCodec* chosen = nullptr;
  if (!settings.encoder.empty()) {
    const AVCodec* c = avcodec_find_encoder_by_name(settings.encoder.c_str());
    if (!c) return fail("encoder '" + settings.encoder + "' is not in this FFmpeg build");
    if (c->id != codec_id)
      return fail("encoder '" + settings.encoder + "' does not write " + (gif ? "GIF" : "H.264"));
    if (!supports_format(c))
      return fail("encoder '" + settings.encoder + "' takes no " + av_get_pix_fmt_name(pixel_format) +
                  " frames");
    const int ret = configure(c);
    if (ret < 0) return fail("encoder '" + settings.encoder + "' did not start: " + av_error_text(ret));
    chosen = c;
  } else {
    std::vector<const AVCodec*> candidates;
    // The preferred encoder comes first, then every other encoder of this codec and pixel format
    // with no repeats; the first one that opens is used.
    if (const AVCodec* preferred = avcodec_find_encoder_by_name(gif ? "gif" : "libx264"))
      candidates.push_back(preferred);
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it))
      if (av_codec_is_encoder(c) && c->id == codec_id && supports_format(c) &&
          std::find(candidates.begin(), candidates.end(), c) == candidates.end())
        candidates.push_back(c);
    for (const AVCodec* c : candidates)
      if (configure(c) >= 0) {
        chosen = c;
        break;
      }
    if (!chosen)
      return fail(std::string("this FFmpeg build has no working ") + (gif ? "GIF" : "H.264") + " encoder" +
                  (gif ? "" : " (Debian's libavcodec brings libx264)"));
  }

  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.packet) return fail("out of memory");
  s.frame->format = pixel_format;
  s.frame->width = s.coded_width;
  s.frame->height = s.coded_height;
  // For PAL8 the frame gets a 256-entry palette plane in data[1] besides the index plane.
  int ret = av_frame_get_buffer(s.frame, 0);
  if (ret < 0) return fail("cannot allocate a frame: " + av_error_text(ret));
  if (!gif) {
    // Same size in and out: the scaler only converts RGBA to YUV and never resizes.
    s.scaler = sws_getContext(s.coded_width, s.coded_height, AV_PIX_FMT_RGBA, s.coded_width, s.coded_height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s.scaler) return fail("cannot set up the RGBA to YUV conversion");
    // The padding buffer exists only when a side was rounded up, and add_frame pads only then.
    if (s.coded_width != s.width || s.coded_height != s.height)
      s.padded.assign(static_cast<std::size_t>(s.coded_width) * s.coded_height * 4, 0);
  }

  // The muxer is chosen by name, since the file written is the side file ending in ".partial".
  ret = avformat_alloc_output_context2(&s.muxer, nullptr, gif ? "gif" : "mp4", nullptr);
  if (ret < 0 || !s.muxer)
    return fail("cannot set up the " + std::string(gif ? "GIF" : "MP4") + " container");
  s.stream = avformat_new_stream(s.muxer, nullptr);
  if (!s.stream) return fail("out of memory");
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = s.codec->framerate;
  // Copies size, format and the global-header extradata into the stream.
  ret = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  if (ret < 0) return fail("cannot pass the encoder's parameters on: " + av_error_text(ret));

  // The clip goes to a side file until it is complete, so that an existing file of that name
  // survives a cancelled or failed export.
  s.temp_path = path + ".partial";
  s.unfinished_slot = List_Unfinished_File(s.temp_path);  // removed by an interrupted program
  ret = avio_open(&s.muxer->pb, s.temp_path.c_str(), AVIO_FLAG_WRITE);
  if (ret < 0) {
    s.temp_path.clear();  // nothing was created
    Unlist_Unfinished_File(s.unfinished_slot);
    s.unfinished_slot = -1;
    return fail("cannot open for writing: " + av_error_text(ret));
  }
  AVDictionary* mux_options = nullptr;
  if (gif) av_dict_set(&mux_options, "loop", "0", 0);  // loop for ever
  ret = avformat_write_header(s.muxer, &mux_options);
  av_dict_free(&mux_options);
  if (ret < 0) return fail("cannot write the file header: " + av_error_text(ret));
  // From here on, release must write the trailer before freeing the muxer.
  s.header_written = true;

  s.path = path;
  s.frames = 0;
  s.open = true;
  return true;
}

// Expects exactly width·height·4 bytes of RGBA in tightly packed rows: 641×481 needs 1,233,284.
bool VideoWriter::add_frame(const std::uint8_t* rgba, std::size_t size, std::string* error) {
  State& s = *state_;
  if (!s.open) {
    if (error) *error = "no video file is open";
    return false;
  }
  auto fail = [&](const std::string& why) {
    const std::string path = s.path;
    s.abandon();
    if (error) *error = path + ": " + why + " (the unfinished file was removed)";
    return false;
  };
  const std::size_t expected = static_cast<std::size_t>(s.width) * s.height * 4;
  if (!rgba || size != expected)
    return fail("frame " + std::to_string(s.frames) + " has " + std::to_string(size) + " bytes, expected " +
                std::to_string(expected) + " (" + std::to_string(s.width) + "x" + std::to_string(s.height) +
                " RGBA)");
  int ret = av_frame_make_writable(s.frame);  // the encoder may still hold the previous frame
  if (ret < 0) return fail("cannot reuse the frame buffer: " + av_error_text(ret));

  const std::uint8_t* source = rgba;
  const std::ptrdiff_t source_stride = static_cast<std::ptrdiff_t>(s.width) * 4;
  if (s.format == VideoFormat::kGif) {
    // Palette into data[1], one index byte per pixel into data[0] at the frame's own row stride.
    s.palette.quantize(source, source_stride, s.width, s.height,
                       reinterpret_cast<std::uint32_t*>(s.frame->data[1]), s.frame->data[0],
                       s.frame->linesize[0]);
  } else {
    std::ptrdiff_t stride = source_stride;
    if (!s.padded.empty()) {
      // Grow to the even coded size by repeating the last column and row.
      const std::size_t row = static_cast<std::size_t>(s.coded_width) * 4;
      // 641×481 becomes 642×482: row 481 repeats row 480, and column 641 repeats column 640 in
      // every row.
      for (int y = 0; y < s.coded_height; ++y) {
        std::uint8_t* out = s.padded.data() + y * row;
        const std::uint8_t* in = rgba + static_cast<std::size_t>(std::min(y, s.height - 1)) * source_stride;
        std::memcpy(out, in, static_cast<std::size_t>(source_stride));
        if (s.coded_width != s.width) std::memcpy(out + source_stride, out + source_stride - 4, 4);
      }
      source = s.padded.data();
      stride = static_cast<std::ptrdiff_t>(row);
    }
    const std::uint8_t* planes[1] = {source};
    const int strides[1] = {static_cast<int>(stride)};
    sws_scale(s.scaler, planes, strides, 0, s.coded_height, s.frame->data, s.frame->linesize);
  }
  // The pts is the frame number, in the 1/fps time base.
  s.frame->pts = s.frames;
  ret = s.encode(s.frame);
  if (ret < 0) return fail("cannot encode frame " + std::to_string(s.frames) + ": " + av_error_text(ret));
  // Counted only once the frame is encoded and its packets are written.
  ++s.frames;
  return true;
}

bool VideoWriter::finish(std::string* error) {
  State& s = *state_;
  if (!s.open) {
    if (error) *error = "no video file is open";
    return false;
  }
  const std::string path = s.path;
  auto fail = [&](const std::string& why) {
    s.abandon();
    if (error) *error = path + ": " + why + " (the unfinished file was removed)";
    return false;
  };
  // A clip of no frames is refused and its side file deleted.
  if (s.frames == 0) return fail("no frame was written");
  // A null frame makes the encoder give out the frames it still holds back.
  int ret = s.encode(nullptr);
  if (ret < 0) return fail("cannot flush the encoder: " + av_error_text(ret));
  ret = av_write_trailer(s.muxer);
  // Cleared even when the trailer fails, so release does not write it a second time.
  s.header_written = false;
  if (ret < 0) return fail("cannot complete the file: " + av_error_text(ret));
  // The file is closed before it is renamed.
  ret = avio_closep(&s.muxer->pb);
  if (ret < 0) return fail("cannot close the file: " + av_error_text(ret));
  std::error_code ec;
  // Replaces any existing file of that name.
  std::filesystem::rename(s.temp_path, path, ec);
  if (ec) return fail("cannot move the finished clip into place: " + ec.message());
  // Emptying temp_path keeps a later abandon from deleting the finished clip.
  s.temp_path.clear();
  Unlist_Unfinished_File(s.unfinished_slot);
  s.unfinished_slot = -1;
  // With pb closed and the trailer written, this only frees the remaining FFmpeg objects.
  s.release();
  return true;
}

void VideoWriter::cancel() { state_->abandon(); }

bool VideoWriter::is_open() const { return state_->open; }

int VideoWriter::frames_written() const { return state_->frames; }

int VideoWriter::encoded_width() const { return state_->coded_width; }

int VideoWriter::encoded_height() const { return state_->coded_height; }

std::string VideoWriter::encoder_name() const {
  // Empty while no clip is open.
  return state_->open && state_->codec && state_->codec->codec ? state_->codec->codec->name : "";
}

}  // namespace agim
