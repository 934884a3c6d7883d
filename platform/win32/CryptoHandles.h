#pragma once
// Owners of the CryptoAPI handles: one per handle kind, each releasing what
// it holds on every path. Declare them in release order (key, hash, then the
// provider context last), since a hash or key lives inside its context.

#include <windows.h>

#include <wincrypt.h>

namespace platform {

class ProviderContext {
public:
    ProviderContext() = default;
    ~ProviderContext() {
        if (handle_) CryptReleaseContext(handle_, 0);
    }
    ProviderContext(const ProviderContext&) = delete;
    ProviderContext& operator=(const ProviderContext&) = delete;
    HCRYPTPROV* out() { return &handle_; }
    HCRYPTPROV get() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

class HashObject {
public:
    HashObject() = default;
    ~HashObject() { destroy(); }
    HashObject(const HashObject&) = delete;
    HashObject& operator=(const HashObject&) = delete;
    HCRYPTHASH* out() { return &handle_; }
    HCRYPTHASH get() const { return handle_; }
    void destroy() {
        if (handle_) CryptDestroyHash(handle_);
        handle_ = 0;
    }

private:
    HCRYPTHASH handle_ = 0;
};

class KeyObject {
public:
    KeyObject() = default;
    ~KeyObject() {
        if (handle_) CryptDestroyKey(handle_);
    }
    KeyObject(const KeyObject&) = delete;
    KeyObject& operator=(const KeyObject&) = delete;
    HCRYPTKEY* out() { return &handle_; }
    HCRYPTKEY get() const { return handle_; }

private:
    HCRYPTKEY handle_ = 0;
};

}  // namespace platform
