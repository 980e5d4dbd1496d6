#pragma once

#include "tarnhold/os/cloud_files.h"
#include "tarnhold/os/host.h"

namespace tarnhold::os {

// The host on Linux: the host name, $HOME (else the password database), and local files that are always
// current.
class PosixHost : public Host, public CloudFiles {
 public:
  std::optional<std::string> localizedName() override;
  std::string homeDirectory() override;
  // /etc/machine-id, else D-Bus's older copy of it.
  std::optional<std::string> machineID() override;
  std::uint32_t userID() override;
  std::optional<DownloadStatus> downloadStatus(const std::string& path) override;
  bool startDownloading(const std::string& path) override;
};

}  // namespace tarnhold::os
