#include "data/local_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/atomic_replace.h"
#include "platform/calendar_time.h"
#include "platform/file_modes.h"
#include "platform/read_only_file.h"

namespace qcm {

namespace {

namespace fs = std::filesystem;
using platform::FileKind;
using platform::Links;

bool exists(const std::string& path) {
    std::error_code ignored;
    return platform::file_status(path, Links::keep, ignored).kind != FileKind::missing;
}

// The folder named in messages: "." means nothing to a user who did not start the program.
std::string absolute_folder(const std::string& path) {
    const std::string folder = folder_of(path);
    if (!folder.empty() && folder[0] == '/')
        return folder;
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    return error ? folder : resolved.string();
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_stale_temporary(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string suffix = name.substr(prefix.size());
    const bool letters = suffix.size() == platform::temp_name_letters &&
                         std::all_of(suffix.begin(), suffix.end(),
                                     [](unsigned char c) { return std::isalnum(c) != 0; });
    const bool process_id =
        suffix.size() <= 10 && std::all_of(suffix.begin(), suffix.end(),
                                           [](unsigned char c) { return std::isdigit(c) != 0; });
    return letters || process_id;
}

std::string compact_local_time(std::chrono::system_clock::time_point time) {
    const std::tm local =
        platform::local_time(std::chrono::system_clock::to_time_t(time)).value_or(std::tm{});
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%S", &local);
    return buffer;
}

const char* const kNotRegular = "ce n'est pas un fichier ordinaire";

std::string size_text(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20))
        return std::to_string(bytes >> 20) + " Mio";
    if (bytes >= 1024)
        return std::to_string(bytes >> 10) + " Kio";
    return std::to_string(bytes) + " octets";
}

std::string too_large_text(std::size_t max_bytes) {
    return "fichier trop grand (plus de " + size_text(max_bytes) + ")";
}

}  // namespace

std::string io_error_reason(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    const auto is = [&](std::errc code) { return condition == code; };
    if (is(std::errc::no_such_file_or_directory))
        return "dossier introuvable";
    if (is(std::errc::permission_denied) || is(std::errc::operation_not_permitted))
        return "accès refusé";
    if (is(std::errc::no_space_on_device))
        return "disque plein";
#ifdef EDQUOT
    if (condition == std::error_condition(EDQUOT, std::generic_category()))
        return "quota disque dépassé";
#endif
    if (is(std::errc::read_only_file_system))
        return "disque en lecture seule";
    if (is(std::errc::io_error))
        return "erreur d'entrée-sortie";
    if (is(std::errc::file_too_large))
        return "fichier trop grand";
    if (is(std::errc::is_a_directory))
        return "c'est un dossier";
    if (is(std::errc::filename_too_long))
        return "nom trop long";
    if (is(std::errc::too_many_symbolic_link_levels))
        return "trop de liens symboliques";
    if (is(std::errc::not_enough_memory))
        return "mémoire insuffisante";
    return error.message();
}

std::string io_error_reason(int errno_value) {
    return io_error_reason(std::error_code(errno_value, std::generic_category()));
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolved_target(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const std::optional<std::string> link = platform::link_target(target);
        if (!link || link->empty())
            return target;
        target = (*link)[0] == '/' ? *link : folder_of(target) + "/" + *link;
    }
    return target;
}

LocalFileText read_local_file(const std::string& path, std::size_t max_bytes) {
    LocalFileText file;
    std::error_code error;
    platform::FileStatus status = platform::file_status(path, Links::follow, error);
    if (status.kind == FileKind::missing) {
        if (error) {
            file.state = LocalFileText::State::refused;
            file.reason = "lecture impossible: " + io_error_reason(error);
        }
        return file;  // missing, or a dangling link: written through later
    }
    auto refuse = [&](LocalFileText::State state, std::string reason) {
        file.state = state;
        file.reason = std::move(reason);
        return file;
    };
    // A pipe would block the caller, a device could be anything: never read from them.
    if (status.kind != FileKind::regular)
        return refuse(LocalFileText::State::refused, kNotRegular);
    if (status.size > max_bytes)
        return refuse(LocalFileText::State::too_large, too_large_text(max_bytes));
    platform::ReadOnlyFile opened(path, error);
    if (error) {
        // Permission refused or similar: the file may well be sound, so it is left alone.
        return refuse(LocalFileText::State::refused,
                      "lecture impossible: " + io_error_reason(error));
    }
    // What was opened, which may have replaced what was looked at.
    status = opened.status(error);
    if (error || status.kind != FileKind::regular)
        return refuse(LocalFileText::State::refused, kNotRegular);
    file.text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(status.size, max_bytes)));
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = opened.read(buffer, sizeof buffer, error);
        if (error) {
            file.text.clear();
            return refuse(LocalFileText::State::failed,
                          "lecture impossible: " + io_error_reason(error));
        }
        if (n == 0)
            break;
        if (file.text.size() + n > max_bytes) {
            file.text.clear();  // it grew while being read
            return refuse(LocalFileText::State::too_large, too_large_text(max_bytes));
        }
        file.text.append(buffer, n);
    }
    file.state = LocalFileText::State::read;
    file.identity = status.identity;
    return file;
}

std::optional<FileIdentity> write_file_atomically(const std::string& path, const std::string& text,
                                                  const AtomicWriteOptions& options) {
    return write_file_atomically(
        path, [&](const FileBytes& write) { write(text.data(), text.size()); }, options);
}

std::optional<FileIdentity> write_file_atomically(
    const std::string& path, const std::function<void(const FileBytes&)>& produce,
    const AtomicWriteOptions& options) {
    const std::string target = resolved_target(path);
    std::error_code error;
    // A failing step, as tests ask, is an I/O error of that step.
    auto step = [&](WriteStep name, auto&& act) {
        if (options.fail_at && options.fail_at(name)) {
            error = std::make_error_code(std::errc::io_error);
            return;
        }
        act();
    };
    const FileKind present = platform::file_status(target, Links::keep, error).kind;
    if (present != FileKind::missing && present != FileKind::regular) {
        throw ProgressSaveError("Le fichier " + path + " ne peut pas être remplacé (" +
                                kNotRegular + ")");
    }
    error.clear();  // a file the system cannot tell about is replaced as before

    std::optional<platform::TempFile> temp;
    step(WriteStep::open_temp, [&] { temp.emplace(target, options.new_file_mode, error); });
    if (error) {
        throw ProgressSaveError("Impossible de créer un fichier dans " + absolute_folder(target) +
                                " (" + io_error_reason(error) + ")");
    }
    auto fail = [&](const std::string& what) {
        throw ProgressSaveError(what + " " + path + " (" + io_error_reason(error) + ")");
    };

    // Written out in steps of this size, each handed to the disk at once (without waiting), so
    // that the final sync has little left to wait for.
    constexpr std::size_t kWritebackStep = std::size_t{8} << 20;
    std::size_t bytes = 0;
    std::size_t handed = 0;
    const FileBytes write = [&](const char* data, std::size_t size) {
        step(WriteStep::write, [&] { temp->write_all(data, size, error); });
        if (error)
            fail("Écriture impossible de");
        bytes += size;
        if (bytes - handed >= kWritebackStep) {
            temp->start_writeback(handed, bytes - handed);
            handed = bytes;
        }
    };
    produce(write);
    const auto mode = options.keep_mode ? platform::file_mode(target) : std::nullopt;
    if (mode)
        temp->set_mode(*mode, error);
    if (!error)
        step(WriteStep::sync, [&] { temp->sync(error); });
    if (error)
        fail("Synchronisation impossible de");
    const std::optional<FileIdentity> written = temp->close(error);
    if (error)
        fail("Écriture impossible de");

    if (options.before_rename)
        options.before_rename();  // the temporary file goes with `temp` if this throws
    step(WriteStep::rename, [&] { temp->replace_target(error); });
    if (error)
        fail("Remplacement impossible de");
    return written;
}

void remove_local_file(const std::string& path) {
    const std::string target = resolved_target(path);
    std::error_code error;
    const FileKind kind = platform::file_status(target, Links::keep, error).kind;
    if (kind == FileKind::missing)
        return;
    if (kind != FileKind::regular) {
        throw ProgressSaveError("Le fichier " + path + " ne peut pas être supprimé (" +
                                kNotRegular + ")");
    }
    fs::remove(target, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw ProgressSaveError("Suppression impossible de " + path + " (" +
                                io_error_reason(error) + ")");
    }
    platform::sync_folder(folder_of(target));
}

void remove_stale_temporaries(const std::string& path) {
    const std::string target = resolved_target(path);
    const std::string prefix = base_name(target) + ".tmp-";
    const std::string folder = folder_of(target);
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        if (is_stale_temporary(name, prefix))
            fs::remove(folder + "/" + name, ignored);
    }
}

std::string keep_aside(const std::string& path, std::chrono::system_clock::time_point now) {
    const std::string base = path + ".corrupt-" + compact_local_time(now);
    std::string kept = base;
    for (int n = 1; exists(kept); ++n) kept = base + "-" + std::to_string(n);
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        throw ProgressSaveError("Le fichier illisible " + path + " n'a pas pu être mis de côté (" +
                                io_error_reason(errno) + ")");
    }
    return kept;
}

void make_private_folder(const std::string& folder) {
    std::error_code error;
    platform::make_private_folder(folder, error);
    if (error) {
        throw ProgressSaveError("Impossible de créer le dossier " + folder + " (" +
                                io_error_reason(error) + ")");
    }
}

std::string patience_text(std::chrono::milliseconds patience) {
    const auto ms = patience.count();
    if (ms % 1000 == 0)
        return "plus de " + std::to_string(ms / 1000) + " s";
    return "plus de " + std::to_string(ms) + " ms";
}

}  // namespace qcm
