#pragma once

#include <optional>
#include <string>

namespace tarnhold::os {

enum class DownloadStatus {
  current,        // the local copy is the latest version
  downloaded,     // a local copy exists but is not the latest
  notDownloaded,  // no local copy yet
};

// The download state of files in a folder that a cloud service fills. Folders on Linux are local: every
// file is current.
class CloudFiles {
 public:
  virtual ~CloudFiles() = default;
  // nullopt when the file is no cloud item or the query failed.
  virtual std::optional<DownloadStatus> downloadStatus(const std::string& path) = 0;
  // Asks the service to fetch the latest version; answers whether the request was accepted.
  virtual bool startDownloading(const std::string& path) = 0;
};

}  // namespace tarnhold::os
