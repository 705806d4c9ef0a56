#pragma once
// What other programs know of the catalog's shell extension (kavrons): the name of the folder
// it joins below "Computer", by which the trainer and the shell's browser find the catalog, and
// what its folders tell besides the shell's own questions.
#include "com/unknown.h"

namespace kavro::catalog {

inline constexpr char kCatalogRootName[] = "Kavro Catalog";

// Asked of a catalog folder: whether the catalog is still being gathered (its service is starting,
// or has not yet indexed the catalog folder once). What the folder lists then is what is known so
// far; the shell's change notices tell of the rest as it comes.
struct ICatalogGathering : IUnknown {
    static constexpr Guid iid = Guid::parse("49C0B536-496B-4D1F-BD26-2F376FFAC614");
    virtual HRESULT IsGathering(BOOL* out) = 0;
};

} // namespace kavro::catalog
