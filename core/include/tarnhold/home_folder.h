#pragma once
// The user's home folder, as the core sees it.
//
// The core never asks the environment directly: file resources read the home folder through this seam on
// every call, so tests (and the application) can point it elsewhere.

#include <functional>
#include <string>

namespace tarnhold::home {

// Answers the home folder path; an empty or relative answer means there is no usable home folder.
using Provider = std::function<std::string()>;

// The home folder as an absolute path without a trailing "/", or an empty string when there is none
// (the provider answered nothing usable, or the home folder is the root folder itself).
std::string folder();

// Replaces the provider and returns the previous one; an empty function restores the default, which
// reads $HOME and falls back to the password database.
Provider setProvider(Provider provider);

}  // namespace tarnhold::home
