// rkamp: the maker's DSP building blocks.
namespace rkamp {}
