#include "crash/analyze.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/ascii.hpp"
#include "crash/transport.hpp"

namespace tov::crash {
namespace {

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The function a scope stands for: its mangled name demangled, else its
// plain name (C functions), following abstract origins and specifications.
std::optional<std::string> function_of(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name})
    if (dwarf_attr_integrate(die, name, &attribute) != nullptr)
      if (const char* text = dwarf_formstring(&attribute))
        return demangled(text);
  if (const char* text = dwarf_diename(die))
    return std::string(text);
  return std::nullopt;
}

std::optional<std::uint64_t> unsigned_attribute(Dwarf_Die* die, int name) {
  Dwarf_Attribute attribute;
  Dwarf_Word value = 0;
  if (dwarf_attr(die, name, &attribute) == nullptr || dwarf_formudata(&attribute, &value) != 0)
    return std::nullopt;
  return value;
}

// Whether one of the dump's modules has the address mapped.
bool in_a_module(const DumpData& dump, Dwarf_Addr address) {
  return std::any_of(dump.modules.begin(), dump.modules.end(), [&](const DumpModule& module) {
    return module.start <= address && address < module.end;
  });
}

// The frames one instruction address stands for: the innermost inlined call
// first, out to the function that holds them.
std::vector<FrameInfo> frames_at(Dwfl* dwfl, const DumpData& dump, Dwarf_Addr pc, Dwarf_Addr lookup) {
  FrameInfo base;
  Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
  // libdwfl answers for an address past a module's last mapping (the [vdso]
  // page, code of no file) with the module below it: only a module whose
  // mappings hold the address is the frame's.
  if (module != nullptr && !in_a_module(dump, lookup))
    module = nullptr;
  if (module == nullptr) {
    base.module_offset = pc;
    return {base};
  }
  Dwarf_Addr start = 0;
  const char* module_name =
      dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  base.module = file_name_of(module_name != nullptr ? module_name : "");
  base.module_offset = pc - start;

  std::vector<FrameInfo> out;
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwfl_module_addrdie(module, lookup, &bias);
  if (unit != nullptr) {
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup)) {
      int number = 0;
      if (const char* name = dwfl_lineinfo(source, nullptr, &number, nullptr, nullptr, nullptr)) {
        file = name;
        line = static_cast<std::uint32_t>(number);
      }
    }
    Dwarf_Files* files = nullptr;
    std::size_t file_count = 0;
    dwarf_getsrcfiles(unit, &files, &file_count);
    Dwarf_Die* scopes = nullptr;
    int count = dwarf_getscopes(unit, lookup - bias, &scopes);
    for (int i = 0; i < count; ++i) {
      int tag = dwarf_tag(&scopes[i]);
      if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_subprogram)
        continue;
      FrameInfo frame = base;
      frame.function = function_of(&scopes[i]);
      frame.source_file = file;
      frame.line = line;
      out.push_back(std::move(frame));
      if (tag == DW_TAG_subprogram)
        break;
      // The caller of an inlined function stands where the call was written.
      file.reset();
      line.reset();
      if (auto index = unsigned_attribute(&scopes[i], DW_AT_call_file); index && files != nullptr)
        if (const char* name = dwarf_filesrc(files, *index, nullptr, nullptr))
          file = name;
      if (auto number = unsigned_attribute(&scopes[i], DW_AT_call_line))
        line = static_cast<std::uint32_t>(*number);
    }
    std::free(scopes);
  }
  if (out.empty()) {
    // No DWARF here: the symbol table's name, without a source place.
    if (const char* name = dwfl_module_addrname(module, lookup))
      base.function = demangled(name);
    out.push_back(std::move(base));
  }
  return out;
}

struct Session {
  const DumpData& dump;
};

const DumpThread* thread_at(const DumpData& dump, std::size_t index) {
  return index < dump.threads.size() ? &dump.threads[index] : nullptr;
}

pid_t next_thread(Dwfl*, void* arg, void** thread_arg) {
  const auto& dump = static_cast<Session*>(arg)->dump;
  std::size_t index = 0;
  if (*thread_arg != nullptr)
    index = static_cast<std::size_t>(static_cast<const DumpThread*>(*thread_arg) - dump.threads.data()) + 1;
  const DumpThread* thread = thread_at(dump, index);
  if (thread == nullptr)
    return 0;
  *thread_arg = const_cast<DumpThread*>(thread);
  return static_cast<pid_t>(thread->id);
}

bool get_thread(Dwfl*, pid_t tid, void* arg, void** thread_arg) {
  for (const auto& thread : static_cast<Session*>(arg)->dump.threads)
    if (thread.id == static_cast<std::uint32_t>(tid)) {
      *thread_arg = const_cast<DumpThread*>(&thread);
      return true;
    }
  return false;
}

bool memory_read(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* arg) {
  auto bytes = dump_memory_at(static_cast<Session*>(arg)->dump, address, sizeof(Dwarf_Word));
  if (!bytes)
    return false;
  std::memcpy(result, bytes->data(), sizeof(Dwarf_Word));
  return true;
}

bool set_initial_registers(Dwfl_Thread* thread, void* thread_arg) {
  const auto* dumped = static_cast<const DumpThread*>(thread_arg);
  Dwarf_Word registers[dump_register_count];
  std::copy(dumped->registers.begin(), dumped->registers.end(), registers);
  dwfl_thread_state_register_pc(thread, dumped->registers[register_ip]);
  return dwfl_thread_state_registers(thread, 0, dump_register_count, registers);
}

const Dwfl_Thread_Callbacks thread_callbacks = {
    next_thread, get_thread, memory_read, set_initial_registers, nullptr, nullptr,
};

int find_elf(Dwfl_Module*, void**, const char* name, Dwarf_Addr, char** file_name, Elf**) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd >= 0)
    *file_name = ::strdup(name);
  return fd;
}

struct Walk {
  Dwfl* dwfl;
  const DumpData* dump;
  ThreadInfo* thread;
};

int on_frame(Dwfl_Frame* frame, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(frame, &pc, &activation))
    return DWARF_CB_ABORT;
  // A return address points after its call: look up the call itself.
  Dwarf_Addr lookup = activation ? pc : pc - 1;
  for (auto& info : frames_at(walk->dwfl, *walk->dump, pc, lookup))
    walk->thread->frames.push_back(std::move(info));
  return walk->thread->frames.size() >= max_frames ? DWARF_CB_ABORT : DWARF_CB_OK;
}

// The modules that hold a frame of the stacks shown without a function
// name or without source lines: only those make the report harder to read,
// not a font or a cache file that the process happened to map. Each once,
// in byte order.
std::vector<std::string> modules_lacking_names(const std::vector<ThreadInfo>& threads,
                                               const std::set<std::string>& without_debug_info) {
  std::set<std::string> lacking;
  for (const auto& thread : threads)
    for (const auto& frame : thread.frames)
      if (frame.module && (!frame.function || without_debug_info.contains(*frame.module)))
        lacking.insert(*frame.module);
  return {lacking.begin(), lacking.end()};
}

struct DwflDeleter {
  void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};

} // namespace

std::string file_name_of(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string crash_reason_of(const DumpData& dump) {
  if (dump.code == requested_dump_code)
    return "0x0cca11ed / simulated";
  int signal = static_cast<int>(dump.code);
  const char* abbreviation = ::sigabbrev_np(signal);
  std::string name =
      abbreviation != nullptr ? fmt::format("SIG{}", abbreviation) : fmt::format("signal {}", signal);
  std::string_view code;
  if (signal == SIGSEGV && dump.signal_code == SEGV_MAPERR)
    code = "SEGV_MAPERR";
  else if (signal == SIGSEGV && dump.signal_code == SEGV_ACCERR)
    code = "SEGV_ACCERR";
  else if (signal == SIGBUS && dump.signal_code == BUS_ADRERR)
    code = "BUS_ADRERR";
  else if (signal == SIGFPE && dump.signal_code == FPE_INTDIV)
    code = "FPE_INTDIV";
  else if (signal == SIGILL && dump.signal_code == ILL_ILLOPN)
    code = "ILL_ILLOPN";
  return code.empty() ? name : fmt::format("{} / {}", name, code);
}

Result<Analysis> analyze(const DumpData& dump, const std::vector<std::filesystem::path>& symbol_folders) {
  // libdwfl looks for ".build-id/xx/rest.debug" under each folder of this
  // list, and for a debug link beside the module.
  std::string search;
  for (const auto& folder : symbol_folders) {
    if (!search.empty())
      search += ':';
    search += std::filesystem::absolute(folder).string();
  }
  char* search_path = search.data();
  Dwfl_Callbacks callbacks{};
  callbacks.find_elf = find_elf;
  callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
  callbacks.debuginfo_path = &search_path;
  std::unique_ptr<Dwfl, DwflDeleter> dwfl(dwfl_begin(&callbacks));
  if (!dwfl)
    return std::unexpected(Error(fmt::format("An unknown error occurred: {}", dwfl_errmsg(-1))));

  Analysis analysis;
  analysis.cpu_count = dump.cpu_count;
  if (!dump.os_version.empty())
    analysis.os_version = dump.os_version;
  analysis.crash_reason = crash_reason_of(dump);
  analysis.requested = dump.code == requested_dump_code;
  analysis.crash_thread = dump.crashed_thread;
  int signal = static_cast<int>(dump.code);
  // The faulting address comes only with a fault the kernel found: a signal
  // another process or the program itself sent (si_code 0 or below) carries
  // the sender's process id in its place.
  if (!analysis.requested && dump.signal_code > 0 &&
      (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE))
    analysis.crash_address = dump.fault_address;

  dwfl_report_begin(dwfl.get());
  std::vector<Dwfl_Module*> reported;
  for (const auto& module : dump.modules) {
    Dwfl_Module* handle = dwfl_report_module(dwfl.get(), module.path.c_str(), module.start, module.end);
    if (handle != nullptr && !module.build_id.empty())
      dwfl_module_report_build_id(handle, reinterpret_cast<const unsigned char*>(module.build_id.data()),
                                  module.build_id.size(), 0);
    reported.push_back(handle);
    ModuleInfo info;
    info.name = file_name_of(module.path);
    if (!module.build_id.empty())
      info.debug_id = ascii::encode_hex(
          {reinterpret_cast<const std::uint8_t*>(module.build_id.data()), module.build_id.size()});
    info.base = module.start;
    analysis.modules.push_back(std::move(info));
  }
  dwfl_report_end(dwfl.get(), nullptr, nullptr);
  std::set<std::string> without_debug_info;
  for (std::size_t i = 0; i < reported.size(); ++i) {
    Dwarf_Addr bias = 0;
    if (reported[i] == nullptr || dwfl_module_getdwarf(reported[i], &bias) == nullptr)
      without_debug_info.insert(analysis.modules[i].name);
  }

  Session session{dump};
  bool attached =
      dwfl_attach_state(dwfl.get(), nullptr, static_cast<pid_t>(dump.pid), &thread_callbacks, &session);
  for (const auto& dumped : dump.threads) {
    ThreadInfo thread;
    thread.id = dumped.id;
    if (!dumped.name.empty())
      thread.name = dumped.name;
    if (attached) {
      Walk walk{dwfl.get(), &dump, &thread};
      dwfl_getthread_frames(dwfl.get(), static_cast<pid_t>(dumped.id), on_frame, &walk);
    }
    if (thread.frames.empty()) {
      // Not even the first frame unwound: name the place the registers show.
      std::uint64_t pc = dumped.registers[register_ip];
      thread.frames = frames_at(dwfl.get(), dump, pc, pc);
    }
    analysis.threads.push_back(std::move(thread));
  }
  analysis.modules_without_symbols = modules_lacking_names(analysis.threads, without_debug_info);
  return analysis;
}

} // namespace tov::crash
