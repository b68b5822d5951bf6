#pragma once
// Which sanitizer a test binary runs under: GCC says so with a macro, Clang
// with __has_feature.

namespace tessaly::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool THREAD_SANITIZER = true;
#elif defined(__has_feature)
inline constexpr bool THREAD_SANITIZER = __has_feature(thread_sanitizer);
#else
inline constexpr bool THREAD_SANITIZER = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
inline constexpr bool ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
inline constexpr bool ADDRESS_SANITIZER = false;
#endif

}  // namespace tessaly::test
