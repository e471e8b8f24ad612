"""Many pictures measured at once: on the workers of a dask.distributed Client, or on local
threads without one."""
