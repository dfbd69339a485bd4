! Writes the expected output-file text for the reader tests, with the layout
! of every record of tavo's output files. Regenerate with
!   gfortran -o /tmp/values values.f90 && (cd data && /tmp/values)
! kinds.out: records of 5 values (time, two main-channel and two storage-zone
! values) holding every kind of number the layout writes; long.out: records
! of 75 values, which go on over two lines.
program values
  use, intrinsic :: ieee_arithmetic
  implicit none
  double precision :: r(75), inf, nan
  integer :: k, j
  inf = ieee_value(1d0, ieee_positive_inf)
  nan = ieee_value(1d0, ieee_quiet_nan)
  open(10, file='kinds.out')
  write(10, '(1P70E14.6)') 0d0, 6.121598d-140, -1.234567d-105, 1d100, -2.5d-300
  write(10, '(1P70E14.6)') 0.5d0, 1.2345678d0, 0d0, huge(1d0), tiny(1d0)
  write(10, '(1P70E14.6)') 1d0, inf, -inf, nan, -9.9999995d99
  close(10)
  open(11, file='long.out')
  do j = 1, 2
    do k = 1, 75
      r(k) = (-1)**k * k * 1.5d-101
    end do
    r(1) = j
    write(11, '(1P70E14.6)') r
  end do
  close(11)
end program values
