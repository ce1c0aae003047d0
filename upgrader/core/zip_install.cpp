#include "upgrader/core/zip_install.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/codec.h"

namespace morvik {

const QString kStagingFolder = QStringLiteral(".upgrade-staging");
const QString kBackupFolder = QStringLiteral(".upgrade-backup");

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
const QString& kStaging = kStagingFolder;
const QString& kBackup = kBackupFolder;

struct Entry {
  QString path;  // normalised
  bool dir = false;
  bool exec = false;
  std::uint16_t flags = 0, method = 0, mtime = 0;
  std::uint32_t crc = 0;
  std::uint64_t csize = 0, usize = 0, local = 0;
};

class Reader {
 public:
  explicit Reader(const QByteArray& b) : b_(b) {}
  bool has(std::uint64_t at, std::uint64_t n) const {
    return at <= std::uint64_t(b_.size()) && n <= std::uint64_t(b_.size()) - at;
  }
  std::uint16_t u16(std::uint64_t at) const {
    auto p = reinterpret_cast<const unsigned char*>(b_.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
  }
  std::uint32_t u32(std::uint64_t at) const {
    return std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16);
  }
  const char* at(std::uint64_t p) const { return b_.constData() + p; }

 private:
  const QByteArray& b_;
};

// Traditional PKWARE encryption.
class ZipCrypto {
 public:
  explicit ZipCrypto(const QByteArray& password) {
    for (char c : password) update(std::uint8_t(c));
  }
  std::uint8_t decrypt(std::uint8_t c) {
    std::uint8_t p = std::uint8_t(c ^ stream());
    update(p);
    return p;
  }

 private:
  std::uint8_t stream() const {
    std::uint32_t t = (k2_ | 2) & 0xffff;
    return std::uint8_t((t * (t ^ 1)) >> 8);
  }
  void update(std::uint8_t p) {
    k0_ = crc_byte(k0_, p);
    k1_ = (k1_ + (k0_ & 0xff)) * 134775813u + 1;
    k2_ = crc_byte(k2_, std::uint8_t(k1_ >> 24));
  }
  static std::uint32_t crc_byte(std::uint32_t crc, std::uint8_t b) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    return crc;
  }
  std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

QString fail_text(const QString& what, const QString& entry = {}) {
  return entry.isEmpty() ? what : what + QStringLiteral(": ") + entry;
}

// Reads the central directory; an empty error means the entries are usable.
QString read_directory(const QByteArray& data, const ZipLimits& lim, std::vector<Entry>& out) {
  Reader r(data);
  const std::uint64_t size = std::uint64_t(data.size());
  if (size < 22) return QStringLiteral("not a ZIP archive (too short)");
  // The end record must end the file exactly (its comment included).
  std::int64_t end = -1;
  for (std::int64_t p = std::int64_t(size) - 22; p >= 0 && p >= std::int64_t(size) - 22 - 65535;
       --p) {
    if (r.u32(std::uint64_t(p)) == kEndSig &&
        std::uint64_t(p) + 22 + r.u16(std::uint64_t(p) + 20) == size) {
      end = p;
      break;
    }
  }
  if (end < 0) return QStringLiteral("not a ZIP archive (no end record)");
  const std::uint64_t e = std::uint64_t(end);
  const std::uint32_t count = r.u16(e + 10), cd_size = r.u32(e + 12), cd_off = r.u32(e + 16);
  if (r.u16(e + 4) != 0 || r.u16(e + 6) != 0 || r.u16(e + 8) != count)
    return QStringLiteral("split archives are not supported");
  if (count == 0xffff || cd_off == 0xffffffffu)
    return QStringLiteral("ZIP64 archives are not supported");
  if (count == 0) return QStringLiteral("the archive is empty");
  if (count > lim.max_entries) return QStringLiteral("the archive has too many entries");
  if (!r.has(cd_off, cd_size) || cd_off + std::uint64_t(cd_size) > e)
    return QStringLiteral("damaged archive (directory out of bounds)");

  QSet<QString> seen;
  std::uint64_t total = 0, p = cd_off;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!r.has(p, 46) || p + 46 > cd_off + std::uint64_t(cd_size) || r.u32(p) != kCentralSig)
      return QStringLiteral("damaged archive (directory entry)");
    Entry en;
    const std::uint8_t host = std::uint8_t(r.u16(p + 4) >> 8);
    en.flags = r.u16(p + 8);
    en.method = r.u16(p + 10);
    en.mtime = r.u16(p + 12);
    en.crc = r.u32(p + 16);
    en.csize = r.u32(p + 20);
    en.usize = r.u32(p + 24);
    const std::uint16_t nlen = r.u16(p + 28), xlen = r.u16(p + 30), clen = r.u16(p + 32);
    const std::uint32_t attrs = r.u32(p + 38);
    en.local = r.u32(p + 42);
    if (!r.has(p + 46, std::uint64_t(nlen) + xlen + clen))
      return QStringLiteral("damaged archive (directory entry)");
    const QByteArray raw(r.at(p + 46), nlen);
    p += 46 + std::uint64_t(nlen) + xlen + clen;

    // Bit 11: UTF-8 names; otherwise the names are in the Chinese Windows code page.
    const QString name = (en.flags & 0x800)
                             ? QString::fromUtf8(raw)
                             : QString::fromStdString(zy::cp936_to_utf8(raw.toStdString()));
    if (raw.contains('\0')) return fail_text(QStringLiteral("refused entry name"), name);
    en.dir = name.endsWith(u'/') || name.endsWith(u'\\');
    en.path = normalise_entry_name(name);
    if (en.path.isEmpty()) {
      if (en.dir && !name.startsWith(u'/') && !name.contains(u':') && !name.contains(u".."))
        continue;  // "./" and the like: nothing to create
      return fail_text(QStringLiteral("refused entry name"), name);
    }
    if (host == 3) {  // Unix: the file type is in the high half of the attributes
      const std::uint32_t mode = attrs >> 16, type = mode & 0170000;
      if (type != 0 && type != 0100000 && type != 040000)
        return fail_text(QStringLiteral("refused link or special file"), name);
      if (type == 040000) en.dir = true;
      en.exec = (mode & 0100) != 0;
    }
    if (en.flags & 0x40) return fail_text(QStringLiteral("unsupported encryption"), name);
    if (!en.dir && en.method != 0 && en.method != 8)
      return fail_text(QStringLiteral("unsupported compression"), name);
    if (en.usize > lim.max_entry) return fail_text(QStringLiteral("entry too large"), name);
    total += en.usize;
    if (total > lim.max_total) return QStringLiteral("the archive unpacks to too much data");
    const QString key = en.path.toLower();  // Windows names: one file per spelling
    if (seen.contains(key)) return fail_text(QStringLiteral("entry named twice"), name);
    seen.insert(key);
    out.push_back(en);
  }
  return {};
}

// The entry's bytes, decrypted, inflated and CRC-checked.
QString read_entry(const QByteArray& data, const Entry& en, const QByteArray& password,
                   QByteArray& out) {
  Reader r(data);
  if (!r.has(en.local, 30) || r.u32(en.local) != kLocalSig)
    return fail_text(QStringLiteral("damaged archive (local header)"), en.path);
  const std::uint64_t start = en.local + 30 + r.u16(en.local + 26) + r.u16(en.local + 28);
  if (!r.has(start, en.csize)) return fail_text(QStringLiteral("truncated archive"), en.path);
  QByteArray body(r.at(start), qsizetype(en.csize));
  if (en.flags & 1) {
    if (body.size() < 12)
      return fail_text(QStringLiteral("damaged archive (encryption header)"), en.path);
    ZipCrypto z(password);
    std::uint8_t check = 0;
    for (int i = 0; i < 12; ++i) check = z.decrypt(std::uint8_t(body[i]));
    // The last header byte repeats the CRC's high byte (the time's, when sizes trail the data).
    const std::uint8_t want =
        (en.flags & 8) ? std::uint8_t(en.mtime >> 8) : std::uint8_t(en.crc >> 24);
    if (check != want) return fail_text(QStringLiteral("wrong password"), en.path);
    body.remove(0, 12);
    for (char& c : body) c = char(z.decrypt(std::uint8_t(c)));
  }
  if (en.method == 0) {
    if (std::uint64_t(body.size()) != en.usize)
      return fail_text(QStringLiteral("damaged archive (size)"), en.path);
    out = body;
  } else {
    out = QByteArray(qsizetype(en.usize), Qt::Uninitialized);
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return QStringLiteral("out of memory");
    s.next_in = reinterpret_cast<Bytef*>(body.data());
    s.avail_in = uInt(body.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    int rc = inflate(&s, Z_FINISH);
    // Room for one more byte tells a stream longer than declared from one that just fits.
    unsigned char extra = 0;
    if (rc == Z_BUF_ERROR && s.avail_out == 0) {
      s.next_out = &extra;
      s.avail_out = 1;
      rc = inflate(&s, Z_FINISH);
      if (s.avail_out == 0) rc = Z_DATA_ERROR;
    }
    const std::uint64_t produced = s.total_out;
    inflateEnd(&s);
    if (rc != Z_STREAM_END || produced != en.usize)
      return fail_text(QStringLiteral("damaged archive (data)"), en.path);
  }
  const std::uint32_t crc =
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())));
  if (crc != en.crc) return fail_text(QStringLiteral("CRC mismatch"), en.path);
  return {};
}

bool inside(const QString& canonical_root, const QString& path) {
  return path == canonical_root || path.startsWith(canonical_root + u'/');
}

struct Swap {
  QStringList placed, backed_up, created_dirs;
};

// Creates `dir` with its missing parents, remembering the topmost one created.
bool make_dir(const QString& dir, Swap& swap) {
  QString top;
  for (QString d = dir; !QFileInfo::exists(d); d = QFileInfo(d).absolutePath()) top = d;
  if (!QDir().mkpath(dir)) return false;
  if (!top.isEmpty()) swap.created_dirs << top;
  return true;
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

enum class WorkFolder { missing, folder, refused };

// What stands at a work folder's place, never following a link.
WorkFolder probe_work_folder(const QString& path) {
  struct stat st {};
  if (::lstat(native(path).constData(), &st) != 0) return errno == ENOENT ? WorkFolder::missing
                                                                         : WorkFolder::refused;
  return S_ISDIR(st.st_mode) ? WorkFolder::folder : WorkFolder::refused;
}

// Empties the folder open at `dir`, relative to it: a sub-folder is entered only through a
// descriptor opened without following links, so a link met anywhere, or swapped in at any
// moment, is removed as a link and never followed.
bool empty_folder_at(int dir, int depth) {
  if (depth > 256) return false;  // deeper than anything we unpack
  const int listing = ::dup(dir);
  if (listing < 0) return false;
  DIR* d = ::fdopendir(listing);
  if (!d) {
    ::close(listing);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      ok = empty_folder_at(sub, depth + 1) && ok;
      ::close(sub);
      ok = ::unlinkat(dir, name, AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = ::unlinkat(dir, name, 0) == 0 && ok;  // a file or a link
    }
  }
  ::closedir(d);
  return ok;
}

// Only a folder this call creates is used: private to the user, never an existing one.
bool make_work_folder(const QString& path) { return ::mkdir(native(path).constData(), 0700) == 0; }

// Moves a backup kept by an earlier failed rollback aside under a time-stamped name.
bool keep_old_backup(const QString& root) {
  const QString backup = QDir(root).filePath(kBackup);
  if (probe_work_folder(backup) != WorkFolder::folder) return false;
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 0; n < 100; ++n) {
    QString kept = backup + u'-' + stamp;
    if (n) kept += QStringLiteral("-%1").arg(n);
    if (::renameat2(AT_FDCWD, native(backup).constData(), AT_FDCWD, native(kept).constData(),
                    RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Removes what the swap added and moves every backup into place again, in reverse. False when
// some backup could not go back; the backup folder is kept then.
bool roll_back(const QString& folder, const Swap& swap) {
  QDir root(folder);
  for (auto it = swap.placed.rbegin(); it != swap.placed.rend(); ++it)
    QFile::remove(root.filePath(*it));
  for (auto it = swap.created_dirs.rbegin(); it != swap.created_dirs.rend(); ++it)
    remove_work_folder(QFileInfo(*it).absolutePath(), QFileInfo(*it).fileName());
  bool restored = true;
  for (auto it = swap.backed_up.rbegin(); it != swap.backed_up.rend(); ++it)
    restored &= QFile::rename(root.filePath(kBackup + u'/' + *it), root.filePath(*it));
  // Keep the backups if any could not go back, so nothing is lost.
  if (restored) remove_work_folder(folder, kBackup);
  return restored;
}

}  // namespace

bool remove_work_folder(const QString& folder, const QString& name) {
  const int parent =
      ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  const QByteArray n = native(name);
  bool ok = false;
  const int dir = ::openat(parent, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    ok = empty_folder_at(dir, 0);
    ::close(dir);
    // AT_REMOVEDIR removes only a folder: a link swapped in meanwhile stays, and is reported.
    ok = ::unlinkat(parent, n.constData(), AT_REMOVEDIR) == 0 && ok;
  } else {
    ok = errno == ENOENT;  // nothing there; a link or a file in its place is left alone
  }
  ::close(parent);
  return ok;
}

QString kept_backup_note(const QString& backup) {
  return QStringLiteral("; the replaced files are kept in ") + backup;
}

QString normalise_entry_name(const QString& name) {
  if (name.contains(QChar(0))) return {};
  QString n = name;
  n.replace(u'\\', u'/');
  if (n.startsWith(u'/') || n.contains(u':')) return {};  // absolute, drive, or stream names
  QStringList parts;
  for (const QString& p : n.split(u'/')) {
    if (p.isEmpty() || p == u".") continue;
    if (p == u"..") return {};
    parts << p;
  }
  return parts.join(u'/');
}

InstallResult install_archive(const QByteArray& data, const QString& folder,
                              const QByteArray& password, const ZipLimits& limits,
                              const InstallProgress& progress,
                              const InstallCheck& before_commit) {
  InstallResult res;
  auto fail = [&](const QString& why) {
    res.ok = false;
    res.error = why;
    res.installed.clear();
    return res;
  };
  if (std::uint64_t(data.size()) > limits.max_archive)
    return fail(QStringLiteral("archive too large"));

  std::vector<Entry> entries;
  if (QString why = read_directory(data, limits, entries); !why.isEmpty()) return fail(why);

  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return fail(QStringLiteral("no program folder ") + folder);
  QDir rootDir(root);
  // Our own work folders (and kept backups) are never archive content.
  for (const Entry& en : entries) {
    const QString top = en.path.section(u'/', 0, 0).toLower();
    if (top == kStaging || top.startsWith(kBackup))
      return fail(fail_text(QStringLiteral("refused entry name"), en.path));
  }

  // 1. The work folders: whatever stands in their place is looked at, never followed.
  const QString staging_path = rootDir.filePath(kStaging);
  const QString backup_path = rootDir.filePath(kBackup);
  for (const QString& work : {staging_path, backup_path})
    if (probe_work_folder(work) == WorkFolder::refused)
      return fail(fail_text(QStringLiteral("refused: not a folder of ours"), work));
  // A staging folder left by a crash holds nothing of value; a backup may hold the only copy
  // of the old program.
  if (!remove_work_folder(root, kStaging))
    return fail(QStringLiteral("cannot remove the old staging folder ") + staging_path);
  if (probe_work_folder(backup_path) == WorkFolder::folder && !keep_old_backup(root))
    return fail(QStringLiteral("cannot move aside the kept backup ") + backup_path);
  if (!make_work_folder(staging_path))
    return fail(QStringLiteral("cannot create the staging folder ") + staging_path);

  // 2. Unpack everything into the staging folder.
  QDir staging(staging_path);
  auto clean = [&] { remove_work_folder(root, kStaging); };
  std::uint64_t total = 0, done = 0;
  for (const Entry& en : entries) total += en.usize;
  std::vector<const Entry*> files;
  for (const Entry& en : entries) {
    if (en.dir) {
      if (!staging.mkpath(en.path)) {
        clean();
        return fail(fail_text(QStringLiteral("cannot create folder"), en.path));
      }
      continue;
    }
    QByteArray bytes;
    if (QString why = read_entry(data, en, password, bytes); !why.isEmpty()) {
      clean();
      return fail(why);
    }
    const QString target = staging.filePath(en.path);
    QFileInfo ti(target);
    if (!QDir().mkpath(ti.absolutePath()) || ti.exists()) {
      clean();
      return fail(fail_text(QStringLiteral("cannot write"), en.path));
    }
    QFile out(target);
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (en.exec) perms |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size() ||
        !out.flush() || !out.setPermissions(perms)) {
      clean();
      return fail(fail_text(QStringLiteral("cannot write"), en.path));
    }
    out.close();
    files.push_back(&en);
    done += en.usize;
    if (progress) progress(100, total ? int(done * 100 / total) : 100);
  }

  // 3. Check every target before anything moves: its folder must resolve inside the program
  // folder (a linked folder pointing elsewhere is refused) and it must not be a link itself.
  for (const Entry& e : entries) {
    const Entry* en = &e;
    const QString target = rootDir.filePath(en->path);
    QFileInfo ti(target);
    if (ti.isSymLink() || (ti.exists() && ti.isDir() != en->dir)) {
      clean();
      return fail(fail_text(QStringLiteral("refused target"), en->path));
    }
    // Walk up to the nearest existing folder and resolve it.
    QString dir = en->dir ? target : ti.absolutePath();
    while (!QFileInfo::exists(dir) && dir.size() > root.size()) dir = QFileInfo(dir).absolutePath();
    const QString canon = QFileInfo(dir).canonicalFilePath();
    if (canon.isEmpty() || !inside(root, canon) || !inside(root, QDir::cleanPath(target))) {
      clean();
      return fail(fail_text(QStringLiteral("refused target outside the program folder"), en->path));
    }
  }

  // 4. Swap: each replaced file goes to the backup folder, then the new one takes its place.
  Swap swap;
  bool backup_made = false;
  auto undo = [&](const QString& why) {
    const bool restored = roll_back(root, swap);
    clean();
    fail(why);
    if (!restored) {
      res.kept_backup = backup_path;
      res.error += kept_backup_note(backup_path);
    }
    return res;
  };
  for (const Entry& en : entries) {
    if (en.dir && !make_dir(rootDir.filePath(en.path), swap))
      return undo(fail_text(QStringLiteral("cannot create folder"), en.path));
  }
  for (const Entry* en : files) {
    const QString target = rootDir.filePath(en->path);
    if (QFileInfo::exists(target)) {
      if (!backup_made && !(backup_made = make_work_folder(backup_path)))
        return undo(QStringLiteral("cannot create the backup folder ") + backup_path);
      const QString keep = rootDir.filePath(kBackup + u'/' + en->path);
      if (!QDir().mkpath(QFileInfo(keep).absolutePath()) || !QFile::rename(target, keep))
        return undo(fail_text(QStringLiteral("cannot replace"), en->path));
      swap.backed_up << en->path;
    }
    if (!make_dir(QFileInfo(target).absolutePath(), swap) ||
        !QFile::rename(staging.filePath(en->path), target))
      return undo(fail_text(QStringLiteral("cannot replace"), en->path));
    swap.placed << en->path;
  }
  clean();
  if (before_commit && !before_commit(swap.placed))
    return undo(QStringLiteral("the post-install step failed"));
  remove_work_folder(root, kBackup);
  res.ok = true;
  res.installed = swap.placed;
  return res;
}

}  // namespace morvik
