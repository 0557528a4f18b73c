// The one compile of Boost.Asio's and Beast's own code. Every file that includes them builds with
// their separate-compilation switches (the sonvela_boost_net target carries them), so the library
// code is compiled here once instead of in each of those files.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
