// Reads a video file back with FFmpeg's own demuxer and decoder, for tests of written clips:
// every frame as RGBA8 (top row first), the frame size and the clip's duration.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace agim_test {

// A decoded clip; `error` is non-empty when the file could not be read.
struct DecodedClip {
  std::string error;
  std::string codec;  // decoder name: "h264", "gif", ...
  int width = 0;
  int height = 0;
  double duration = 0.0;                          // seconds, end of the last frame
  std::vector<std::vector<std::uint8_t>> frames;  // width * height * 4 bytes each
};

inline DecodedClip decode_clip(const std::string& path) {
  DecodedClip clip;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    clip.error = "cannot open " + path;
    return clip;
  }
  AVCodecContext* codec = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler = nullptr;
  int stream_index = -1;
  std::int64_t end_pts = 0;
  AVRational time_base{1, 1};
  auto receive = [&]() {
    while (avcodec_receive_frame(codec, frame) == 0) {
      clip.width = frame->width;
      clip.height = frame->height;
      scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                    nullptr, nullptr, nullptr);
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(frame->width) * frame->height * 4);
      std::uint8_t* planes[1] = {rgba.data()};
      const int strides[1] = {frame->width * 4};
      sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
      clip.frames.push_back(std::move(rgba));
      const std::int64_t pts = frame->best_effort_timestamp;
      const std::int64_t duration = frame->pkt_duration;
      if (pts != AV_NOPTS_VALUE && pts + duration > end_pts) end_pts = pts + duration;
      av_frame_unref(frame);
    }
  };
  if (avformat_find_stream_info(format, nullptr) < 0) {
    clip.error = "no stream information in " + path;
  } else {
    const AVCodec* decoder = nullptr;
    stream_index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_index < 0 || !decoder) {
      clip.error = "no video stream in " + path;
    } else {
      clip.codec = decoder->name;
      time_base = format->streams[stream_index]->time_base;
      codec = avcodec_alloc_context3(decoder);
      avcodec_parameters_to_context(codec, format->streams[stream_index]->codecpar);
      if (avcodec_open2(codec, decoder, nullptr) < 0) {
        clip.error = "cannot open the decoder for " + path;
      } else {
        while (av_read_frame(format, packet) >= 0) {
          if (packet->stream_index == stream_index) {
            avcodec_send_packet(codec, packet);
            receive();
          }
          av_packet_unref(packet);
        }
        avcodec_send_packet(codec, nullptr);
        receive();
        clip.duration = static_cast<double>(end_pts) * time_base.num / time_base.den;
      }
    }
  }
  sws_freeContext(scaler);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return clip;
}

// Mean absolute difference per channel (RGB, alpha ignored) of two equally sized RGBA images;
// a large number when the sizes differ.
inline double mean_rgb_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < a.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      total += static_cast<std::uint64_t>(std::abs(int(a[i + c]) - int(b[i + c])));
  return static_cast<double>(total) / static_cast<double>(a.size() / 4 * 3);
}

}  // namespace agim_test
