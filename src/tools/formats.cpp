/*
 * Turns the formats of a looked-up video into a list of choices, and reads the selectors of such
 * choices back. format_choices fills the list in a fixed order: heights from tallest to lowest,
 * formats without a height, the original audio track, then conversions. The conversion selectors
 * ("mp3:0", "mp3:320", "opus:", "flac:") are understood by audio_choice and mp3_quality, so both
 * sides must change together. The other selectors are yt-dlp format expressions or plain format
 * ids.
 */
#include "tools/formats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "tools/video_info.hpp"

namespace tov::tools::video {
namespace {

constexpr std::array<unsigned, 4> k_mp3_rates{320, 256, 192, 128};

// Makes the cast to an integer defined for every input. The negated test also catches NaN, which
// gives 0 like negative values do; anything from 2^64 up is clamped, as the limit below rounds to
// 2^64 as a double.
std::uint64_t whole_bytes(double value) {
  if (!(value > 0))
    return 0;
  if (value >= 18446744073709551615.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// The rate is in kilobits per second, and one kilobit is 125 bytes: 60 seconds at 320 give 60 *
// 320 * 125 = 2,400,000 bytes. Without a duration there is no estimate.
std::optional<std::uint64_t> estimate(const std::optional<double>& duration, double rate) {
  if (!duration)
    return std::nullopt;
  return whole_bytes(*duration * rate * 125);
}

// The largest by size among `formats`; the last of equal sizes wins.
const VideoFormat* largest(const std::vector<const VideoFormat*>& formats) {
  // Stays null for an empty list. An unknown size counts as 0, so a format with a known size above
  // 0 beats it.
  const VideoFormat* best = nullptr;
  for (const VideoFormat* f : formats)
    if (!best || f->size.value_or(0) >= best->size.value_or(0))
      best = f;
  return best;
}

} // namespace

bool is_audio_extension(std::string_view ext) {
  static constexpr std::array<std::string_view, 9> k{"m4a", "mp3",  "aac",  "wav", "oga",
                                                     "mka", "opus", "flac", "weba"};
  std::string lower = text::ascii_lower(ext);
  return std::find(k.begin(), k.end(), lower) != k.end();
}

bool is_video_container(std::string_view ext) {
  static constexpr std::array<std::string_view, 4> k{"mp4", "mkv", "mov", "m4v"};
  std::string lower = text::ascii_lower(ext);
  return std::find(k.begin(), k.end(), lower) != k.end();
}

// Accepts only the offered rates, compared as text: "mp3:320" gives "320K", while "mp3:100" and
// "mp3:0320" give nothing. "mp3:0" is the variable bitrate choice and has no "K".
std::optional<std::string> mp3_quality(std::string_view selector) {
  if (selector.size() <= 3 || !selector.starts_with("mp3:"))
    return std::nullopt;
  if (selector == "mp3:0")
    return "0";
  std::string_view rate = selector.substr(4);
  for (unsigned r : k_mp3_rates)
    if (rate == std::to_string(r))
      return fmt::format("{}K", r);
  return std::nullopt;
}

std::optional<AudioChoice> audio_choice(std::string_view selector) {
  if (auto quality = mp3_quality(selector))
    return AudioChoice{std::move(quality), "mp3"};
  if (selector == "opus:")
    return AudioChoice{std::nullopt, "opus"};
  if (selector == "flac:")
    return AudioChoice{std::nullopt, "flac"};
  return std::nullopt;
}

bool FormatChoice::is_audio() const {
  // "ba" is audio whatever its container, which matters for a webm track, since "webm" is not in
  // the audio list. Any other selector of two characters is judged by its container alone.
  if (selector.size() == 2)
    return selector == "ba" || is_audio_extension(container);
  return audio_choice(selector).has_value() || is_audio_extension(container);
}

std::vector<FormatChoice> format_choices(const VideoInfo& video, bool has_ffmpeg) {
  std::vector<FormatChoice> out;
  if (video.formats.empty())
    return out;
  // Without ffmpeg separate tracks cannot be merged, so a format must then carry picture and sound
  // together.
  auto qualifies = [&](const VideoFormat& f) {
    return f.has_video && f.height && (has_ffmpeg || f.has_audio);
  };
  std::vector<std::uint32_t> heights;
  for (const VideoFormat& f : video.formats)
    if (qualifies(f))
      heights.push_back(*f.height);
  std::sort(heights.begin(), heights.end(), std::greater<>());
  // std::unique drops only neighbours, so it relies on the sort above.
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

  std::vector<const VideoFormat*> audio_tracks;
  for (const VideoFormat& f : video.formats)
    if (f.has_audio && !f.has_video)
      audio_tracks.push_back(&f);
  const VideoFormat* best_audio = largest(audio_tracks);

  for (std::uint32_t height : heights) {
    std::vector<const VideoFormat*> same;
    for (const VideoFormat& f : video.formats)
      if (qualifies(f) && *f.height == height)
        same.push_back(&f);
    // Never null: each height came from a format that qualifies, so the list holds at least one.
    const VideoFormat* best = largest(same);
    std::string fps_part;
    // Only higher frame rates are named: 59.94 gives "1080p 60fps MP4", 30 gives "1080p MP4".
    if (best->fps && *best->fps > 31)
      fps_part = fmt::format(" {}fps", static_cast<long long>(std::round(*best->fps)));
    FormatChoice choice;
    if (has_ffmpeg) {
      // Best video of this height merged with the best audio, or else one file of this height that
      // has both.
      choice.selector = fmt::format("bv*[height={0}]+ba/b[height={0}]", height);
      choice.container = "mp4";
      // The audio track is added only when the video has no sound of its own. An unknown video
      // size leaves the total unknown, whereas an unknown audio size adds 0.
      if (best->size) {
        std::uint64_t size = *best->size;
        if (!best->has_audio && best_audio)
          size += best_audio->size.value_or(0);
        choice.size = size;
      }
    } else {
      choice.selector = fmt::format("b[height={}]", height);
      choice.container = best->ext;
      choice.size = best->size;
    }
    choice.label = fmt::format("{}p{} {}", height, fps_part, text::ascii_upper(choice.container));
    out.push_back(std::move(choice));
  }

  std::vector<const VideoFormat*> heightless;
  for (const VideoFormat& f : video.formats)
    if (f.is_heightless_video())
      heightless.push_back(&f);
  // Highest bitrate first, unknown ones last, so that when labels collide the better format is the
  // one kept.
  std::stable_sort(heightless.begin(), heightless.end(), [](const VideoFormat* a, const VideoFormat* b) {
    return a->tbr.value_or(0) > b->tbr.value_or(0);
  });
  std::set<std::string> labels;
  for (const VideoFormat* f : heightless) {
    std::string label = heightless.size() >= 2 && f->tbr
                            ? fmt::format("{} {} kbps", text::ascii_upper(f->ext),
                                          static_cast<long long>(std::round(*f->tbr)))
                            : text::ascii_upper(f->ext);
    // Rounding can make labels equal: 800.2 and 799.8 both read "800 kbps", and only the first is
    // offered.
    if (!labels.insert(label).second)
      continue;
    out.push_back({label, f->format_id, f->ext, f->size});
  }

  if (best_audio)
    out.push_back({fmt::format("{} {}", "Audio only original", text::ascii_upper(best_audio->ext)), "ba",
                   best_audio->ext, best_audio->size});

  // Counts sound inside video files too, so conversions are offered even when there is no separate
  // audio track.
  bool any_audio = std::any_of(video.formats.begin(), video.formats.end(),
                               [](const VideoFormat& f) { return f.has_audio; });
  if (has_ffmpeg && any_audio) {
    const std::optional<double>& d = video.duration;
    out.push_back(
        {fmt::format("{} MP3 VBR", "Audio only"), fmt::format("{}0", "mp3:"), "mp3", estimate(d, 245)});
    for (unsigned rate : k_mp3_rates)
      out.push_back({fmt::format("{} MP3 {} kbps", "Audio only", rate), fmt::format("mp3:{}", rate), "mp3",
                     estimate(d, rate)});
    std::optional<std::uint64_t> opus;
    // A best track in webm or opus lends its own size to the choice; otherwise, or if that size is
    // unknown, 160 kbps is assumed.
    if (best_audio &&
        (text::ascii_iequals(best_audio->ext, "webm") || text::ascii_iequals(best_audio->ext, "opus")))
      opus = best_audio->size;
    if (!opus)
      opus = estimate(d, 160);
    out.push_back({fmt::format("{} OPUS", "Audio only"), "opus:", "opus", opus});
    out.push_back({fmt::format("{} FLAC", "Audio only"), "flac:", "flac", estimate(d, 900)});
  }
  return out;
}

} // namespace tov::tools::video
