#include "tarnhold/app/sync_identity.h"

#include "tarnhold/os/log.h"
#include "tarnhold/uuid.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>

namespace tarnhold::app {

namespace {

// Tarnhold's application id: the fixed key under which machine identifiers are hashed.
constexpr std::array<std::uint8_t, 16> kApplicationID = {0x48, 0xd4, 0xe7, 0x41, 0xd6, 0x8d, 0x48, 0x0c,
                                                         0xb6, 0x88, 0x71, 0x01, 0xae, 0x9a, 0x98, 0x55};

}  // namespace

std::optional<std::string> SyncIdentity::derived(std::string_view systemMachineID, std::uint32_t userID) {
  // 32 hexadecimal digits: read as a UUID once grouped 8-4-4-4-12.
  if (systemMachineID.size() != 32) return std::nullopt;
  std::string grouped(systemMachineID);
  for (std::size_t at : {20, 16, 12, 8}) grouped.insert(at, 1, '-');
  const std::optional<Uuid> parsed = Uuid::parse(grouped);
  if (!parsed || *parsed == Uuid()) return std::nullopt;
  const std::array<std::uint8_t, 16>& key = parsed->bytes();

  std::array<std::uint8_t, 20> message{};
  std::copy(kApplicationID.begin(), kApplicationID.end(), message.begin());
  for (std::size_t i = 0; i < 4; ++i) message[16 + i] = static_cast<std::uint8_t>(userID >> (24 - 8 * i));

  GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, key.data(), key.size());
  g_hmac_update(hmac, message.data(), static_cast<gssize>(message.size()));
  std::array<std::uint8_t, 32> digest{};
  gsize length = digest.size();
  g_hmac_get_digest(hmac, digest.data(), &length);
  g_hmac_unref(hmac);

  std::array<std::uint8_t, 16> bytes{};
  std::copy(digest.begin(), digest.begin() + 16, bytes.begin());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return Uuid(bytes).string();
}

namespace {

// The identifier as it would be kept in the file: a UUID in its 36-character form, in either case.
bool isKeptInFile(std::string_view id) {
  return id.size() == 36 && Uuid::parse(id).has_value();
}

std::optional<std::string> readIdentityFile(FileSystem& fs, const std::string& file) {
  constexpr std::size_t kMaxBytes = 64;
  // Only a regular file of this user that nobody else may write (a link is not followed).
  const std::optional<FileStat> st = fs.stat(file);
  if (!st || st->type != FileStat::Type::regular || st->owner != ::geteuid() || (st->permissions & 022) != 0 ||
      st->size > kMaxBytes) {
    return std::nullopt;
  }
  std::string text;
  try {
    text = fs.readFile(file, kMaxBytes);
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (!text.ends_with('\n')) return std::nullopt;
  text.pop_back();
  if (!isKeptInFile(text)) return std::nullopt;
  return text;
}

bool writeIdentityFile(FileSystem& fs, const std::string& file, const std::string& id) {
  const std::string folder = path::folder(file);
  const std::string stem(SyncIdentity::kFileName);
  try {
    fs.createDirectories(folder);
    removeStaleTemporaries(fs, folder, stem);
    (void)replaceAtomically(fs, file, path::join(folder, temporaryName(stem)), id + "\n");
    return true;
  } catch (const std::exception& e) {
    os::Log::sync().error("could not keep this computer's identifier in %{private}s: %{public}s", file, e.what());
    return false;
  }
}

}  // namespace

std::string SyncIdentity::machineID(os::SettingsStore& settings, os::Host& host, FileSystem& fs,
                                    const std::string& identityFile) {
  const std::optional<std::string> inFile = readIdentityFile(fs, identityFile);
  std::optional<std::string> id = settings.stringValue(kSettingsKey);
  if (!id && inFile) {
    id = inFile;
    settings.setString(kSettingsKey, *id);
  }
  if (!id) {
    // A new identifier is random: whatever the system shares (the machine identifier of a cloned image, one
    // computer's two homes of one user) must not give two places one identity.
    const std::string made = Uuid::random().string();
    bool kept = settings.setString(kSettingsKey, made);
    kept = writeIdentityFile(fs, identityFile, made) || kept;
    if (kept) return made;
    // Kept nowhere, a random one would be new at every start, each publishing under a name of its own: the
    // derived one stays the same.
    const std::optional<std::string> system = host.machineID();
    const std::optional<std::string> fallback = system ? derived(*system, host.userID()) : std::nullopt;
    if (!fallback) return made;
    settings.setString(kSettingsKey, *fallback);
    return *fallback;
  }
  if (isKeptInFile(*id) && inFile != id) writeIdentityFile(fs, identityFile, *id);
  return *id;
}

}  // namespace tarnhold::app
