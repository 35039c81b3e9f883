/*
 * Two sorted associative tables, each stored in one vector: VxAA keyed by C strings held as
 * std::string, and VxGAA keyed by any type with < and ==. add inserts each new item at its upper
 * bound, so the vector stays sorted by key and find can bisect it: lookups cost O(log n), inserts
 * O(n). Pointers returned by lookups point into the vector, so a later add, remove or clear may
 * invalidate them. items is public, so code that writes to it directly must keep it sorted and
 * free of duplicate keys, or find can miss entries.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A table of items kept sorted by string key, searched by bisection.
template <typename T>
class VxAA {
public:
    struct Item {
        std::string key;
        T value;
        Item(const char* k, const T& v) : key(k), value(v) {}
        bool operator<(const Item& o) const { return key < o.key; }
    };

    VxAA() = default;
    explicit VxAA(size_t n) { items.reserve(n); }

    // An existing key is overwritten in place, so keys stay unique: add("b",1) then add("b",2)
    // leaves one item holding 2.
    VxAA& add(const char* key, const T& value) {
        if (Item* item = getMutableItem(key)) {
            item->value = value;
            return *this;
        }
        // Insert at the sorted place: same order as appending and sorting.
        Item item(key, value);
        items.insert(std::upper_bound(items.begin(), items.end(), item), std::move(item));
        return *this;
    }

    const Item* getItem(const char* key) const { return find(key); }
    // The const_cast only strips the const that the shared find adds; the table itself is
    // non-const here.
    Item* getMutableItem(const char* key) { return const_cast<Item*>(find(key)); }

    const T* operator[](const char* key) const {
        const Item* i = getItem(key);
        return i ? &i->value : nullptr;
    }
    T* operator[](const char* key) {
        Item* i = getMutableItem(key);
        return i ? &i->value : nullptr;
    }

    // Returns a copy, and a missing key yields def without inserting it.
    T get(const char* key, const T& def) const {
        const T* v = (*this)[key];
        return v ? *v : def;
    }

    // Scans linearly rather than bisecting. A missing key leaves the table unchanged, and
    // remove_if keeps the remaining items in their sorted order.
    VxAA& remove(const char* key) {
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [key](const Item& i) { return i.key == key; }),
                    items.end());
        return *this;
    }

    VxAA& clear() {
        // Swapping with an empty vector also frees the storage, which clear() on the vector need
        // not do.
        std::vector<Item>().swap(items);
        return *this;
    }

    typename std::vector<Item>::iterator begin() { return items.begin(); }
    typename std::vector<Item>::iterator end() { return items.end(); }
    typename std::vector<Item>::const_iterator begin() const { return items.begin(); }
    typename std::vector<Item>::const_iterator end() const { return items.end(); }
    size_t size() const { return items.size(); }

    std::vector<Item> items;

private:
    // Bisection over [low, high). With keys a, c, e and key "d": mid=1 compares "c" < "d", so
    // low=2; mid=2 compares "e" > "d", so high=2. The range is then empty and null is returned.
    const Item* find(const char* key) const {
        size_t low = 0, high = items.size();
        while (low < high) {
            // Written as low + (high - low) / 2 so the midpoint cannot overflow size_t.
            size_t mid = low + (high - low) / 2;
            int d = std::strcmp(items[mid].key.c_str(), key);
            if (d == 0) return &items[mid];
            if (d > 0)
                high = mid;
            else
                low = mid + 1;
        }
        return nullptr;
    }
};

// The same table with a key type of choice; keys are compared three-way.
template <typename K, typename V>
class VxGAA {
public:
    struct Item {
        K key;
        V value;
        Item(const K& k, const V& v) : key(k), value(v) {}
        bool operator<(const Item& o) const { return key < o.key; }
    };

    // Holds a reference, so the key it was built from must outlive the filter.
    struct KeyFilter {
        const K& key;
        explicit KeyFilter(const K& k) : key(k) {}
        bool operator()(const Item& i) const { return i.key == key; }
    };

    VxGAA& add(const K& key, const V& value) {
        add2(key, value);
        return *this;
    }

    // The returned reference is valid only until the next insert or removal shifts or reallocates
    // the vector.
    V& add2(const K& key, const V& value) {
        if (Item* item = getMutableItem(key)) {
            item->value = value;
            return item->value;
        }
        Item item(key, value);
        auto at = items.insert(std::upper_bound(items.begin(), items.end(), item), std::move(item));
        return at->value;
    }

    const Item* getItem(const K& key) const { return find(key); }
    Item* getMutableItem(const K& key) { return const_cast<Item*>(find(key)); }

    const V* operator[](const K& key) const {
        const Item* i = getItem(key);
        return i ? &i->value : nullptr;
    }
    V* operator[](const K& key) {
        Item* i = getMutableItem(key);
        return i ? &i->value : nullptr;
    }

    V get(const K& key, const V& def) const {
        const V* v = (*this)[key];
        return v ? *v : def;
    }

    // stable_partition moves the non-matching items to the front in their sorted order, and erase
    // drops the matches after them.
    VxGAA& remove(const K& key) {
        items.erase(std::stable_partition(items.begin(), items.end(),
                                          [&key](const Item& i) { return !(i.key == key); }),
                    items.end());
        return *this;
    }

    VxGAA& clear() {
        std::vector<Item>().swap(items);
        return *this;
    }

    typename std::vector<Item>::iterator begin() { return items.begin(); }
    typename std::vector<Item>::iterator end() { return items.end(); }
    typename std::vector<Item>::const_iterator begin() const { return items.begin(); }
    typename std::vector<Item>::const_iterator end() const { return items.end(); }
    size_t size() const { return items.size(); }

    std::vector<Item> items;

private:
    // Needs only < on K. A key neither less nor greater than k counts as found, so K's < must
    // agree with the == that remove uses.
    const Item* find(const K& key) const {
        size_t low = 0, high = items.size();
        while (low < high) {
            size_t mid = low + (high - low) / 2;
            const K& k = items[mid].key;
            if (k < key)
                low = mid + 1;
            else if (key < k)
                high = mid;
            else
                return &items[mid];
        }
        return nullptr;
    }
};
