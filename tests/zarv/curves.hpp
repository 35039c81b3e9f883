/*
 * Test doubles for particle curves: each Rec* curve appends its tag, particle index and time to a
 * shared CurveLog before answering, so a test can check which curves were asked, with what
 * arguments and in what order. RecVector answers from an optional function or falls back to
 * ParticleVector3d's own get, while RecAngle and RecColor return a fixed value. The log is held by
 * raw pointer, so it must outlive every curve that writes to it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zarv/particle.hpp"

// Curves that log every question ("tag i t") into a shared log and answer
// from a function of (i, t), or the base answer.
struct CurveLog {
    struct Entry {
        std::string tag;
        int i;
        double t;
    };
    std::vector<Entry> entries;
    void add(const std::string& tag, int i, double t) { entries.push_back({tag, i, t}); }
    // Returns copies of the matching entries, in the order they were logged; an unknown tag gives
    // an empty vector.
    std::vector<Entry> of(const std::string& tag) const {
        std::vector<Entry> r;
        for (const auto& e : entries)
            if (e.tag == tag) r.push_back(e);
        return r;
    }
    // Joins tag and index with a trailing space per entry, so entries ("p", 0) and ("c", 1) give
    // "p0 c1 "; the time is left out.
    std::string order() const {
        std::string s;
        for (const auto& e : entries) s += e.tag + std::to_string(e.i) + " ";
        return s;
    }
};

struct RecVector : ParticleVector3d {
    RecVector(CurveLog* l, std::string t, Vector3d (*f)(int, double) = nullptr) : log(l), tag(std::move(t)), fn(f) {}
    Vector3d get(int i, double t) const override {
        log->add(tag, i, t);
        return fn ? fn(i, t) : ParticleVector3d::get(i, t);
    }
    CurveLog* log;
    std::string tag;
    Vector3d (*fn)(int, double);
};

struct RecAngle : ParticleAngle {
    RecAngle(CurveLog* l, std::string t, double v = 0.0) : log(l), tag(std::move(t)), value(v) {}
    double get(int i, double t) const override {
        log->add(tag, i, t);
        return value;
    }
    CurveLog* log;
    std::string tag;
    double value;
};

struct RecColor : ParticleColor {
    RecColor(CurveLog* l, std::string t, VxColor c = VxColor(255, 0, 0, 255)) : log(l), tag(std::move(t)), value(c) {}
    VxColor get(int i, double t) const override {
        log->add(tag, i, t);
        return value;
    }
    CurveLog* log;
    std::string tag;
    VxColor value;
};
