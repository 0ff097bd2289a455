/*
 * Matches file names against lists of types, and recognises browsers by the paths of their
 * executables. A type list stays plain text until a call splits it into words, which are compared
 * with the upper-cased ending of the file name. The process lookup climbs from a pid through its
 * parents and tries each executable path against one fixed table. The "extension-seen" file is
 * read afresh on each call, since no state is kept between calls.
 */
#include "ipc/browsers.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ipc/words.hpp"

namespace tov::browsers {

const std::string_view DEFAULT_TYPES =
    "00* 3DM 3DS 3GP 3MF 7Z AAB AAC ABC ACE AFDESIGN AFPHOTO AI AIF AIFF APE APK APKM APKS APPIMAGE APPX "
    "APPXBUNDLE ARJ ARROW ARW ASF AU AVI AVRO AZW AZW3 BAK BAM BIN BLEND BZ BZ2 C4D CAB CAF CBR CBZ CCD CHD "
    "CKPT CPIO CR2 CR3 CRAM CSO DAE DAT DCM DDS DEB DFF DIVX DJVU DMG DNG DOC DOCX DSF DWG DXF EPS EPUB EXE "
    "EXR F3D F4V FASTA FASTQ FB2 FBX FEATHER FIG FITS FLAC FLATPAK FQ GCODE GCZ GEM GGML GGUF GLB GLTF GPKG "
    "GRIB GRIB2 GZ GZIP H5 HDF5 HDR IGES IGS IMG INDD IPA ISO ISZ JAR JOBLIB JSONL KERAS KRA LAS LAZ "
    "LLAMAFILE "
    "LWO LZ LZ4 LZH LZMA M2T M2TS M2V M4A M4B M4V MA MAT MAX MB MBTILES MDF MDS MID MIDI MKA MKV MLMODEL "
    "MOBI "
    "MOV MP3 MP4 MPA MPE MPEG MPG MSI MSIX MSIXBUNDLE MSP MSU MTS MXF NC NDJSON NEF NEMO NII NPY NPZ NRG NSP "
    "NSZ NUPKG OBJ ODP ODS ODT OGG OGM OGV ONNX OPUS ORC ORF OTF OVA OVF PAK PARQUET PB PBF PDF PICKLE PK3 "
    "PK4 "
    "PKG PKL PLJ PLY POTX PPS PPSX PPT PPTX PSB PSD PT PTH QCOW QCOW2 QT R0* R1* R2* R3* R4* R5* R6* R7* R8* "
    "R9* RA RAF RAR RDS RM RMVB RPM RTF RUN RVZ RW2 SAFETENSORS SEA SF2 SFZ SHP SIT SITX SKETCH SKP SLDASM "
    "SLDPRT SNAP SQLITE SQLITE3 STEP STL STP TAR TBZ TBZ2 TFLITE TGA TGZ TIF TIFF TLZ TORRENT TTA TTC TTF "
    "TXZ "
    "TZST UNITYPACKAGE USD USDA USDC USDZ VDB VDI VHD VHDX VMDK VOB VPK VSIX WAV WBFS WEBM WHL WIM WMA WMV "
    "WRL "
    "WTV WUA WV X3D XAPK XCF XCI XLS XLSB XLSM XLSX XZ Z Z0* ZIP ZIPX ZPR ZST ZTL";

// The order matters: wanted_type reads index 2 directly as the list that decides which of the
// current default types it lets through, while current_types tries all three.
const std::string_view EARLIER_DEFAULTS[3] = {
    "3GP 7Z AAC ACE AIF APK ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG "
    "MPG MSI MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM RMVB SEA SIT SITX TAR TIF TIFF WAV WMA WMV Z "
    "ZIP",
    "3GP 7Z AAC ACE AIF APK ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG "
    "MPG MSI MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM RMVB SEA SIT SITX TAR TIF TIFF TORRENT WAV WMA "
    "WMV Z ZIP",
    "3GP 7Z AAC ACE AIF APK APPIMAGE APPX APPXBUNDLE ARJ ASF AVI BIN BZ2 CAB DEB DMG EXE FLAC GZ GZIP IMG "
    "ISO "
    "JAR LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG MPG MSI MSIX MSU OGG OGV OPUS PDF PKG PLJ PPS PPT QT R0* "
    "R1* "
    "RA RAR RM RMVB RPM SEA SIT SITX TAR TGZ TIF TIFF TORRENT TXZ WAV WEBM WMA WMV XZ Z ZIP ZST",
};

const std::string_view DEFAULT_EXCLUDED_SITES =
    "download.windowsupdate.com *.update.microsoft.com *.delivery.mp.microsoft.com "
    "mail.google.com *.googleusercontent.com app.slack.com";

namespace {

// The Linux programs of the browsers, under the names their packages install
// and start them by (the folder hint, when there is one, must occur in the
// lower-cased path): /opt/google/chrome/chrome, /usr/lib/chromium/chromium,
// /opt/brave.com/brave/brave, /usr/bin/brave-browser-stable,
// /opt/vivaldi/vivaldi-bin, /usr/lib/firefox-esr/firefox-esr...
struct BrowserExe {
  // Compared with the whole last part of a lower-cased path, so an entry with a capital letter
  // would never match.
  std::string_view exe;
  std::string_view folder_hint;
  std::string_view display_name;
};
// The first matching row wins. Several browsers name their program "chrome", so each of those rows
// carries a folder hint: /usr/lib/chromium/chrome fails the Google and Helium hints and is found
// as Chromium, while a "chrome" in some unrelated folder matches no row.
constexpr BrowserExe BROWSER_EXES[] = {
    {"chrome", "/google/chrome/", "Google Chrome"},
    {"google-chrome", "", "Google Chrome"},
    {"google-chrome-stable", "", "Google Chrome"},
    {"chrome", "/helium/", "Helium"},
    {"helium", "", "Helium"},
    {"chrome", "/chromium", "Chromium"},
    {"chromium", "", "Chromium"},
    {"chromium-browser", "", "Chromium"},
    {"msedge", "", "Microsoft Edge"},
    {"microsoft-edge", "", "Microsoft Edge"},
    {"microsoft-edge-stable", "", "Microsoft Edge"},
    {"brave", "/brave", "Brave"},
    {"brave-browser", "", "Brave"},
    {"brave-browser-stable", "", "Brave"},
    {"vivaldi", "", "Vivaldi"},
    {"vivaldi-bin", "", "Vivaldi"},
    {"vivaldi-stable", "", "Vivaldi"},
    {"opera", "", "Opera"},
    {"thorium", "", "Thorium"},
    {"thorium-browser", "", "Thorium"},
    {"firefox", "", "Mozilla Firefox"},
    {"firefox-esr", "", "Mozilla Firefox"},
    {"zen", "/zen", "Zen Browser"},
    {"zen-browser", "", "Zen Browser"},
    {"librewolf", "", "LibreWolf"},
    {"floorp", "", "Floorp"},
    {"waterfox", "", "Waterfox"},
};

// Upper-cases what follows the last dot: "a.tar.gz" gives "GZ". A name ending in a dot has an
// empty type, which is not the same as none: a lone "*" matches the former but not the latter.
std::optional<std::string> type_of(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  return text::ascii_upper(file_name.substr(dot + 1));
}

// Only the word is upper-cased here, so the type must already be in upper case, as type_of returns
// it. "r0*" becomes the prefix "R0" and matches "R00" and "R05"; a lone "*" leaves an empty
// prefix, which matches every type.
bool word_matches(std::string_view word, std::string_view type) {
  std::string upper = text::ascii_upper(word);
  if (upper.ends_with('*'))
    return type.starts_with(std::string_view(upper).substr(0, upper.size() - 1));
  return type == upper;
}

bool types_match(const std::vector<std::string_view>& list, std::string_view file_name) {
  auto type = type_of(file_name);
  if (!type)
    return false;
  for (auto word : list)
    if (word_matches(word, *type))
      return true;
  return false;
}

// Sorting and then removing neighbouring duplicates makes two lists comparable with ==: "zip 7z
// ZIP" and "7Z ZIP" both become {7Z, ZIP}. std::unique only drops adjacent equals, so the sort has
// to come first.
std::vector<std::string> word_set(std::string_view list) {
  std::vector<std::string> words;
  for (auto word : ipc::split_words(list))
    words.push_back(text::ascii_upper(word));
  std::ranges::sort(words);
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

} // namespace

// Only a complete match is replaced. A stored list with one type added or removed counts as the
// user's own choice and is returned with its spelling and order untouched.
std::string current_types(std::string_view stored) {
  const auto words = word_set(stored);
  for (auto earlier : EARLIER_DEFAULTS)
    if (words == word_set(earlier))
      return std::string(DEFAULT_TYPES);
  return std::string(stored);
}

bool types_match(std::string_view list, std::string_view file_name) {
  return types_match(ipc::split_words(list), file_name);
}

// The first test overrides the list: "a.epub" is refused even if the list names EPUB, because EPUB
// is in DEFAULT_TYPES but not in the third earlier list. A type in neither default, or in the
// third earlier list, depends on the given list alone.
bool wanted_type(std::string_view list, std::string_view file_name) {
  if (types_match(DEFAULT_TYPES, file_name) && !types_match(EARLIER_DEFAULTS[2], file_name))
    return false;
  auto given = ipc::split_words(list);
  // Removes only words that are exactly "*"; a prefix word such as "R0*" stays in force.
  std::erase(given, std::string_view("*"));
  return types_match(given, file_name);
}

// The name must equal a row's exe exactly, whereas the folder hint may occur anywhere in the
// lower-cased path, including the file name.
std::optional<std::string> browser_for_exe(std::string_view path) {
  std::string lower = text::lower(path);
  std::string_view name = lower;
  if (auto slash = name.find_last_of("\\/"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  for (const auto& row : BROWSER_EXES)
    if (name == row.exe && (row.folder_hint.empty() || lower.find(row.folder_hint) != std::string::npos))
      return std::string(row.display_name);
  return std::nullopt;
}

// Looks at the process itself first and then at up to three ancestors, so the nearest recognised
// browser is returned. Pid 1 and below are never examined.
std::optional<std::string> browser_of_process(pid_t pid) {
  // The host is started by the browser itself or through a shell or a
  // sandbox helper: a few generations are enough.
  for (int generation = 0; generation < 4 && pid > 1; ++generation) {
    std::filesystem::path process = "/proc/" + std::to_string(pid);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(process / "exe", ec);
    // An unreadable link, for instance that of a process under another user, does not end the
    // search; the parent is still looked up.
    if (!ec)
      if (auto browser = browser_for_exe(exe.native()))
        return browser;
    std::ifstream status(process / "status");
    std::string line;
    // Stays 0 when the status file cannot be opened or has no PPid line, for example because the
    // process has ended, and 0 stops the loop.
    pid_t parent = 0;
    while (std::getline(status, line))
      if (line.starts_with("PPid:"))
        parent = static_cast<pid_t>(std::atoi(line.c_str() + 5));
    pid = parent;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>>
read_extension_seen(const std::optional<std::filesystem::path>& data_dir) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!data_dir)
    return pairs;
  std::ifstream file(*data_dir / "extension-seen", std::ios::binary);
  if (!file)
    return pairs;
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  // One invalid sequence anywhere discards the whole file, so callers never receive part of it.
  if (!utf8::is_valid(text))
    return pairs;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A carriage return is dropped only as part of a CR LF line end; on a last line without a line
    // feed it remains in the text.
    if (line.ends_with('\r') && end != std::string_view::npos)
      line.remove_suffix(1);
    if (text::trim(line).empty())
      continue;
    // Only the first tab separates, so the text may hold further tabs. A line without one becomes
    // a browser name with an empty text.
    auto tab = line.find('\t');
    if (tab == std::string_view::npos)
      pairs.emplace_back(std::string(line), std::string());
    else
      pairs.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
  }
  return pairs;
}

// Tests only that the file exists: an empty file counts as seen here although read_extension_seen
// returns no pairs for it. A failed check gives false rather than an exception.
bool extension_seen(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir)
    return false;
  std::error_code ec;
  return std::filesystem::exists(*data_dir / "extension-seen", ec);
}

} // namespace tov::browsers
