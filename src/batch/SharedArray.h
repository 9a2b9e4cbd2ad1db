#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include <sys/mman.h>

// A fixed number of T in memory that the worker processes of a run, forked
// after it is made, share with this process: what a battle publishes there
// as it plays (its steps, for the progress line) is seen here at once.
// Zero-filled, then each element default-made; T must need no destructor.
template <class T>
class SharedArray {
    static_assert(std::is_trivially_destructible_v<T>, "the memory is unmapped without destroying its elements");

public:
    explicit SharedArray(std::size_t count) : count_(count)
    {
        if (count == 0)
            return;
        void* p = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        items_ = static_cast<T*>(p);
        for (std::size_t i = 0; i < count; ++i)
            new (&items_[i]) T;
    }
    ~SharedArray()
    {
        if (items_)
            ::munmap(items_, bytes());
    }
    SharedArray(const SharedArray&) = delete;
    SharedArray& operator=(const SharedArray&) = delete;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }

private:
    std::size_t bytes() const { return count_ * sizeof(T); }

    std::size_t count_;
    T* items_ = nullptr;
};
