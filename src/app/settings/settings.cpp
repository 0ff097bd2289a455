#include "app/settings/settings.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "base/white_space.hpp"

namespace tov::settings {

const std::string_view k_default_auto_types =
    "00* 3DM 3DS 3GP 3MF 7Z AAB AAC ABC ACE AFDESIGN AFPHOTO AI AIF AIFF APE APK APKM APKS APPIMAGE "
    "APPX APPXBUNDLE ARJ ARROW ARW ASF AU AVI AVRO AZW AZW3 BAK BAM BIN BLEND BZ BZ2 C4D CAB CAF CBR "
    "CBZ CCD CHD CKPT CPIO CR2 CR3 CRAM CSO DAE DAT DCM DDS DEB DFF DIVX DJVU DMG DNG DOC DOCX DSF "
    "DWG DXF EPS EPUB EXE EXR F3D F4V FASTA FASTQ FB2 FBX FEATHER FIG FITS FLAC FLATPAK FQ GCODE GCZ "
    "GEM GGML GGUF GLB GLTF GPKG GRIB GRIB2 GZ GZIP H5 HDF5 HDR IGES IGS IMG INDD IPA ISO ISZ JAR "
    "JOBLIB JSONL KERAS KRA LAS LAZ LLAMAFILE LWO LZ LZ4 LZH LZMA M2T M2TS M2V M4A M4B M4V MA MAT "
    "MAX MB MBTILES MDF MDS MID MIDI MKA MKV MLMODEL MOBI MOV MP3 MP4 MPA MPE MPEG MPG MSI MSIX "
    "MSIXBUNDLE MSP MSU MTS MXF NC NDJSON NEF NEMO NII NPY NPZ NRG NSP NSZ NUPKG OBJ ODP ODS ODT OGG "
    "OGM OGV ONNX OPUS ORC ORF OTF OVA OVF PAK PARQUET PB PBF PDF PICKLE PK3 PK4 PKG PKL PLJ PLY "
    "POTX PPS PPSX PPT PPTX PSB PSD PT PTH QCOW QCOW2 QT R0* R1* R2* R3* R4* R5* R6* R7* R8* R9* RA "
    "RAF RAR RDS RM RMVB RPM RTF RUN RVZ RW2 SAFETENSORS SEA SF2 SFZ SHP SIT SITX SKETCH SKP SLDASM "
    "SLDPRT SNAP SQLITE SQLITE3 STEP STL STP TAR TBZ TBZ2 TFLITE TGA TGZ TIF TIFF TLZ TORRENT TTA "
    "TTC TTF TXZ TZST UNITYPACKAGE USD USDA USDC USDZ VDB VDI VHD VHDX VMDK VOB VPK VSIX WAV WBFS "
    "WEBM WHL WIM WMA WMV WRL WTV WUA WV X3D XAPK XCF XCI XLS XLSB XLSM XLSX XZ Z Z0* ZIP ZIPX ZPR "
    "ZST ZTL";

const std::array<std::string_view, 12> k_known_browsers{
    "Apple Safari",      "Brave Browser", "Floorp",         "Google Chrome",
    "Internet Explorer", "LibreWolf",     "Microsoft Edge", "Microsoft Edge Legacy",
    "Mozilla Firefox",   "Opera",         "Waterfox",       "Zen Browser",
};

Settings defaults() {
  Settings out;
  out.browsers.reserve(k_known_browsers.size());
  for (std::string_view name : k_known_browsers)
    out.browsers.push_back({std::string(name), true});
  out.regional = regional::detect_system_format();
  return out;
}

Settings settings_clone(const Settings& settings) {
  return settings;
}

void push_history(std::vector<std::string>& history, std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty())
    return;
  std::erase(history, trimmed);
  history.insert(history.begin(), std::string(trimmed));
  if (history.size() > k_history_limit)
    history.resize(k_history_limit);
}

void set_category_folder(Settings& settings, model::Category category, std::optional<std::string> folder) {
  if (category.is_custom()) {
    auto entry = std::find_if(settings.custom_categories.begin(), settings.custom_categories.end(),
                              [&](const model::CustomCategory& c) { return c.id == category.id; });
    if (entry == settings.custom_categories.end())
      return;
    std::optional<std::filesystem::path> path;
    if (folder)
      path = std::filesystem::path(std::move(*folder));
    if (entry->folder == path)
      return;
    entry->folder = std::move(path);
    model::set_custom_categories(settings.custom_categories);
    return;
  }
  const std::string key = model::category_key(category);
  std::erase_if(settings.category_dirs, [&](const model::CategoryDir& dir) { return dir.first == key; });
  if (folder)
    settings.category_dirs.emplace_back(key, std::move(*folder));
}

} // namespace tov::settings
