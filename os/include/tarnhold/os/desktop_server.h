#pragma once
// The window server's private Desktop (workspace) calls: the Desktops of each display, the Desktops of a
// window, and the mover that sends windows to another Desktop.

#include "tarnhold/os/ax_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os {

using ConnectionID = std::int32_t;
using SpaceID = std::uint64_t;

// One Desktop entry of a display. Fields are absent when missing or of another type.
struct ManagedSpace {
  std::optional<std::int64_t> type;  // 0 marks an ordinary Desktop
  std::optional<SpaceID> managedSpaceID;
  friend bool operator==(const ManagedSpace&, const ManagedSpace&) = default;
};

// One display's entry: its identifier (the display UUID) and its Desktops in the system's order.
struct ManagedDisplaySpaces {
  std::optional<std::string> displayIdentifier;
  std::optional<std::vector<ManagedSpace>> spaces;  // nullopt when not a list of entries
  friend bool operator==(const ManagedDisplaySpaces&, const ManagedDisplaySpaces&) = default;
};

// A prepared move of windows to a Desktop; opaque to callers.
class MoveOperation {
 public:
  virtual ~MoveOperation() = default;
};

class DesktopMover {
 public:
  virtual ~DesktopMover() = default;
  // Prepares moving `windows` to the Desktop `space` (allocating and initializing the move operation);
  // nullptr when either step gives nothing.
  virtual std::unique_ptr<MoveOperation> createMoveOperation(const std::vector<WindowNumber>& windows,
                                                             SpaceID space) = 0;
  // Starts the move; it completes asynchronously. The answer is only worth logging.
  virtual std::int64_t perform(MoveOperation& operation) = 0;
};

// Why the mover is not available.
enum class MoverUnavailable {
  performFunctionMissing,       // the function that performs the operation was not found
  moveClassMissing,             // the move class, its initializer or its allocator was not found
  initializerSignatureChanged,  // the initializer does not take a 64-bit Desktop id
};

struct MoverLookup {
  DesktopMover* mover = nullptr;  // lives as long as the Desktop server; set when available
  std::optional<MoverUnavailable> unavailable;
};

class DesktopServer {
 public:
  virtual ~DesktopServer() = default;
  virtual ConnectionID mainConnectionID() = 0;
  // Per display, its identifier and Desktops; nullopt when none or not a list of display entries.
  virtual std::optional<std::vector<ManagedDisplaySpaces>> copyManagedDisplaySpaces(ConnectionID connection) = 0;
  // The Desktop ids of the given windows; nullopt when none or not a list of numbers.
  virtual std::optional<std::vector<SpaceID>> copySpacesForWindows(ConnectionID connection, int mask,
                                                                   const std::vector<WindowNumber>& windows) = 0;
  virtual MoverLookup lookUpMover() = 0;
};

}  // namespace tarnhold::os
