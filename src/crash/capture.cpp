/*
 * Takes a snapshot of another process in a fixed order: stop its threads and read their registers,
 * swap in the registers saved at the fault, read the memory map, derive the modules from it, then
 * copy part of each stack. The helpers that read /proc files and remote memory answer failure with
 * short or empty results, so one unreadable piece leaves a gap in the dump and does not end the
 * capture. The one error returned is for a process none of whose threads gave registers. Threads
 * stay stopped until the dump is complete, so memory read late still fits registers read early.
 */
#include "crash/capture.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crash/exception_record.hpp"

namespace tov::crash {
namespace {

// Reads until the stream ends and asks for no size, since files under /proc report a size of 0. A
// file that cannot be opened gives an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads what it can of [address, address + size) in the process.
std::string read_remote(pid_t pid, std::uint64_t address, std::size_t size) {
  std::string bytes(size, '\0');
  iovec local{bytes.data(), size};
  iovec remote{reinterpret_cast<void*>(address), size};
  ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  // A failed call returns -1 and leaves an empty string, a partial one a shorter string. Callers
  // have to check the size or work with what came.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;
  std::string path;
};

// The line "1000-3000 r-xp 00002000 08:01 42 /lib/a b.so" gives start 0x1000, end 0x3000
// (exclusive), offset 0x2000 and path "/lib/a b.so". Lines without a dash in the first field are
// dropped.
std::vector<Mapping> parse_maps(const std::string& maps) {
  std::vector<Mapping> out;
  std::istringstream lines(maps);
  std::string line;
  while (std::getline(lines, line)) {
    // start-end perms offset dev inode path
    Mapping m;
    std::istringstream fields(line);
    std::string range, perms, offset, dev, inode;
    fields >> range >> perms >> offset >> dev >> inode;
    auto dash = range.find('-');
    if (dash == std::string::npos)
      continue;
    std::from_chars(range.data(), range.data() + dash, m.start, 16);
    std::from_chars(range.data() + dash + 1, range.data() + range.size(), m.end, 16);
    std::from_chars(offset.data(), offset.data() + offset.size(), m.offset, 16);
    // Skips the padding, then takes the rest of the line, so a path with spaces stays whole. An
    // anonymous mapping has nothing left here and keeps an empty path.
    std::getline(fields >> std::ws, m.path);
    out.push_back(std::move(m));
  }
  return out;
}

// The order is the DWARF register numbering of x86-64 (rsp at 7, rip at 16), not that of the
// struct. from_context must keep the same order: its result replaces this one for the crashed
// thread, and both are indexed with register_sp.
Registers from_ptrace(const user_regs_struct& r) {
  return {r.rax, r.rdx, r.rcx, r.rbx, r.rsi, r.rdi, r.rbp, r.rsp, r.r8,
          r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip};
}

Registers from_context(const ucontext_t& context) {
  const auto& g = context.uc_mcontext.gregs;
  auto at = [&](int index) { return static_cast<std::uint64_t>(g[index]); };
  return {at(REG_RAX), at(REG_RDX), at(REG_RCX), at(REG_RBX), at(REG_RSI), at(REG_RDI),
          at(REG_RBP), at(REG_RSP), at(REG_R8),  at(REG_R9),  at(REG_R10), at(REG_R11),
          at(REG_R12), at(REG_R13), at(REG_R14), at(REG_R15), at(REG_RIP)};
}

bool elf_image_at(pid_t pid, std::uint64_t start) {
  return read_remote(pid, start, SELFMAG) == std::string_view(ELFMAG, SELFMAG);
}

// The GNU build-id note of the ELF image mapped at `start`, read from the
// process's memory: what was loaded, whatever lies on the disk now.
std::string build_id_at(pid_t pid, std::uint64_t start) {
  std::string head = read_remote(pid, start, sizeof(Elf64_Ehdr));
  if (head.size() != sizeof(Elf64_Ehdr) || head.compare(0, 4, ELFMAG) != 0)
    return {};
  Elf64_Ehdr ehdr;
  std::memcpy(&ehdr, head.data(), sizeof ehdr);
  // The table is copied straight into Elf64_Phdr, so the entry size must match, and the count
  // limits how much is read on the word of a remote header.
  if (ehdr.e_phentsize != sizeof(Elf64_Phdr) || ehdr.e_phnum > 256)
    return {};
  std::string table = read_remote(pid, start + ehdr.e_phoff, ehdr.e_phnum * sizeof(Elf64_Phdr));
  std::vector<Elf64_Phdr> headers(table.size() / sizeof(Elf64_Phdr));
  std::memcpy(headers.data(), table.data(), headers.size() * sizeof(Elf64_Phdr));
  std::uint64_t first_load = UINT64_MAX;
  for (const auto& h : headers)
    if (h.p_type == PT_LOAD)
      first_load = std::min(first_load, h.p_vaddr & ~std::uint64_t(0xfff));
  if (first_load == UINT64_MAX)
    return {};
  // The difference between where the image lies and the lowest page it was linked for. Linked at
  // 0x400000 and mapped there, the bias is 0; linked at 0, it equals start. Adding it to p_vaddr
  // gives the address in the process.
  std::uint64_t bias = start - first_load;
  for (const auto& h : headers) {
    if (h.p_type != PT_NOTE || h.p_filesz > 65536)
      continue;
    std::string notes = read_remote(pid, bias + h.p_vaddr, h.p_filesz);
    std::size_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
      Elf64_Nhdr note;
      std::memcpy(&note, notes.data() + at, sizeof note);
      std::size_t name_at = at + sizeof note;
      // Name and descriptor are each padded to 4 bytes. A note at 0 with a 4-byte name and a
      // 20-byte descriptor has name_at 12, desc_at 16 and next 36.
      std::size_t desc_at = name_at + ((note.n_namesz + 3) & ~3u);
      std::size_t next = desc_at + ((note.n_descsz + 3) & ~3u);
      if (next > notes.size())
        break;
      // The length is passed because the name includes its terminating zero. The result is the raw
      // id bytes, not hex text.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && notes.compare(name_at, 4, "GNU\0", 4) == 0)
        return notes.substr(desc_at, note.n_descsz);
      at = next;
    }
  }
  return {};
}

std::vector<pid_t> list_threads(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
    pid_t tid = 0;
    auto name = entry.path().filename().string();
    if (std::from_chars(name.data(), name.data() + name.size(), tid).ec == std::errc())
      out.push_back(tid);
  }
  return out;
}

// Threads stopped by this monitor, let go however the capture ends.
class Seized {
public:
  ~Seized() {
    for (pid_t tid : threads_)
      ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
  }
  bool seize(pid_t tid) {
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
      return false;
    // Recorded before the interrupt, so that the destructor covers this thread even when a later
    // step fails.
    threads_.push_back(tid);
    // Seizing alone leaves the thread running; the interrupt stops it without sending it a signal.
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0)
      return false;
    int status = 0;
    // __WALL makes the wait accept threads made with clone as well. A thread that ended meanwhile
    // is reported too, but not as stopped.
    while (::waitpid(tid, &status, __WALL) < 0)
      if (errno != EINTR)
        return false;
    return WIFSTOPPED(status);
  }
  const std::vector<pid_t>& threads() const { return threads_; }

private:
  std::vector<pid_t> threads_;
};

std::string trimmed_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

} // namespace

Result<DumpData> capture_dump(const DumpRequest& request) {
  pid_t pid = static_cast<pid_t>(request.process);
  DumpData dump;
  dump.pid = request.process;
  dump.crashed_thread = request.thread;
  dump.code = request.code;
  dump.cpu_count = static_cast<std::uint32_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  utsname names{};
  if (::uname(&names) == 0)
    dump.os_version = fmt::format("{} {}", names.release, names.version);

  // Must live until the dump is complete: its destructor lets the threads run again.
  Seized seized;
  // Threads started while the first ones were being stopped are caught by
  // the next round.
  std::set<pid_t> done;
  for (int round = 0; round < 4; ++round) {
    bool more = false;
    for (pid_t tid : list_threads(pid)) {
      // Ids are remembered even when seizing fails, so a thread is tried once. A round that meets
      // no new id ends the loop early.
      if (!done.insert(tid).second)
        continue;
      more = true;
      if (!seized.seize(tid))
        continue;
      user_regs_struct regs{};
      iovec io{&regs, sizeof regs};
      if (::ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &io) != 0)
        continue;
      DumpThread thread;
      thread.id = static_cast<std::uint32_t>(tid);
      thread.name = trimmed_line(read_text(fmt::format("/proc/{}/task/{}/comm", pid, tid)));
      thread.registers = from_ptrace(regs);
      dump.threads.push_back(std::move(thread));
    }
    if (!more)
      break;
  }
  if (dump.threads.empty())
    return std::unexpected(Error::from_errno("ptrace"));

  // The crashed thread's registers are those at the fault, which its record
  // holds; ptrace would show it waiting in the crash handler.
  std::string raw = read_remote(pid, request.exception, sizeof(ExceptionRecord));
  // A short read or a wrong magic leaves the crashed thread with its ptrace registers.
  if (raw.size() == sizeof(ExceptionRecord)) {
    ExceptionRecord record;
    std::memcpy(static_cast<void*>(&record), raw.data(), sizeof record);
    if (record.magic == exception_record_magic) {
      for (auto& thread : dump.threads)
        if (thread.id == request.thread)
          thread.registers = from_context(record.context);
      // A requested dump carries a zeroed siginfo, so it gets neither a signal code nor a fault
      // address.
      if (record.info.si_signo != 0) {
        dump.signal_code = record.info.si_code;
        int signo = record.info.si_signo;
        // For these signals si_addr is the address of the fault. For others, such as SIGABRT, the
        // same bytes of the siginfo can hold something else.
        if (signo == SIGSEGV || signo == SIGBUS || signo == SIGILL || signo == SIGFPE)
          dump.fault_address = reinterpret_cast<std::uint64_t>(record.info.si_addr);
      }
    }
  }
  std::stable_partition(dump.threads.begin(), dump.threads.end(),
                        [&](const DumpThread& t) { return t.id == request.thread; });

  dump.maps = read_text(fmt::format("/proc/{}/maps", pid));
  auto mappings = parse_maps(dump.maps);
  // A module is a program file the process loaded: its first mapping (the
  // file's start, an ELF image) and the mappings of the same file that
  // follow it. The same file mapped again elsewhere, and data files mapped
  // whole (fonts, caches, shared memory), are no module: a range from a
  // file's first mapping to its last swallowed the libraries between them,
  // and frames were named after the wrong file.
  std::optional<std::size_t> extending;
  for (const auto& m : mappings) {
    if (m.path.empty() || m.path[0] != '/')
      continue;
    if (m.offset != 0) {
      // Mappings at offset 0x1000 and 0x3000 that follow a module's first one push its end
      // outwards. Anonymous mappings in between were skipped above and do not break the run.
      if (extending && dump.modules[*extending].path == m.path)
        dump.modules[*extending].end = std::max(dump.modules[*extending].end, m.end);
      continue;
    }
    // Any file mapped from its start ends the run of the module before it, even when that file
    // turns out to be no ELF image.
    extending.reset();
    if (!elf_image_at(pid, m.start))
      continue;
    DumpModule module;
    module.start = m.start;
    module.end = m.end;
    module.path = m.path;
    module.build_id = build_id_at(pid, m.start);
    dump.modules.push_back(std::move(module));
    // An index and not a pointer, since a later push_back may move the modules.
    extending = dump.modules.size() - 1;
  }
  // The executable first.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink(fmt::format("/proc/{}/exe", pid), ec).string();
  // If the link cannot be read, exe is empty, matches no module, and the order stays as mapped.
  std::stable_partition(dump.modules.begin(), dump.modules.end(),
                        [&](const DumpModule& m) { return m.path == exe; });

  for (const auto& thread : dump.threads) {
    // For the crashed thread this is the stack pointer at the fault, so the record must have been
    // applied before. The handler runs on an alternate stack, and its own pointer would select the
    // wrong memory.
    std::uint64_t sp = thread.registers[register_sp];
    for (const auto& m : mappings) {
      if (sp < m.start || sp >= m.end)
        continue;
      // The red zone below the stack pointer holds live data of leaf frames.
      std::uint64_t low = std::max(m.start, sp >= 128 ? sp - 128 : 0);
      // Both ends are clamped to the mapping. With the mapping starting at 0x10000 and sp at
      // 0x10040, sp - 128 would lie below it, so low becomes 0x10000.
      std::uint64_t high = std::min<std::uint64_t>(m.end, sp + dump_stack_bytes);
      DumpMemory block;
      block.address = low;
      block.bytes = read_remote(pid, low, high - low);
      if (!block.bytes.empty())
        dump.memory.push_back(std::move(block));
      break;
    }
  }
  return dump;
}

} // namespace tov::crash
