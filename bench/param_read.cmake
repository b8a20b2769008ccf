# The per-frame parameter reading: microseconds per GetTData call on a 20 KB and a 32 KiB+ description.
fx_benchmark(param_read param_read.cpp DEPS fx_plugin fx_plugin_identity_TessaroG)
