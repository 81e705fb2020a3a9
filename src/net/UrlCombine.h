#pragma once

#include <functional>
#include <string>

// Combines a base URL with a reference found inside a document fetched from
// it, the way a browser follows a link: a relative reference is resolved
// against the base, an absolute one is kept. false when the two cannot be
// combined. Windows uses the system's own combination (browser mode); the
// portable one below follows the same rules and serves natively.
using TUrlCombine =
    std::function<bool(const std::string& base, const std::string& reference, std::string& out)>;

bool CombineUrl(const std::string& base, const std::string& reference, std::string& out);

// An address from the update manifest: the trimmed value combined with the
// manifest's address; when that fails, the manifest address up to its last
// "/" followed by the value's part after its last "/". An empty value stays
// empty (it names nothing).
std::string ResolveManifestUrl(const std::string& manifestUrl, const std::string& value,
                               const TUrlCombine& combine);

// Whether a URL is http:// or https:// (case ignored): the only ones the
// downloads take.
bool IsWebUrl(const std::string& url);
bool IsHttpsUrl(const std::string& url);
